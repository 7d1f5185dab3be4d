// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Builds the page's shell for emcc: shell.html with the font and page.js
// put in place, so that the finished index.html needs no other file.
//   node make_shell.mjs SHELL PAGE_JS FONT OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';

const [shellPath, pagePath, fontPath, outputPath] = process.argv.slice(2);
if (!outputPath) {
    console.error('usage: node make_shell.mjs SHELL PAGE_JS FONT OUTPUT');
    process.exit(2);
}
const shell = readFileSync(shellPath, 'utf8');
const page = readFileSync(pagePath, 'utf8');
const font = readFileSync(fontPath).toString('base64');
for (const mark of ['@FONT_BASE64@', '@PAGE_JS@', '{{{ SCRIPT }}}']) {
    if (!shell.includes(mark)) {
        console.error(`make_shell: ${shellPath} has no ${mark}`);
        process.exit(1);
    }
}
// Functions as replacements, so that no "$" in the text is taken as a pattern.
writeFileSync(outputPath, shell.replace('@FONT_BASE64@', () => font).replace('@PAGE_JS@', () => page));
