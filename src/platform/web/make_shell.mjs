// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Builds the page's shell for emcc: shell.html with the font, the game's
// icon and the page's scripts put in place, so that the finished index.html
// needs no other file.
//   node make_shell.mjs SHELL FONT ICON OUTPUT SCRIPT...
// Each script goes into a <script> element of its own, in the order given,
// so that each keeps its own 'use strict' and sees what those before it made.
import { readFileSync, writeFileSync } from 'node:fs';

const [shellPath, fontPath, iconPath, outputPath, ...scriptPaths] = process.argv.slice(2);
if (scriptPaths.length === 0) {
    console.error('usage: node make_shell.mjs SHELL FONT ICON OUTPUT SCRIPT...');
    process.exit(2);
}
const shell = readFileSync(shellPath, 'utf8');
const font = readFileSync(fontPath).toString('base64');
const icon = readFileSync(iconPath).toString('base64');
for (const mark of ['@FONT_BASE64@', '@ICON_BASE64@', '@PAGE_SCRIPTS@', '{{{ SCRIPT }}}']) {
    if (!shell.includes(mark)) {
        console.error(`make_shell: ${shellPath} has no ${mark}`);
        process.exit(1);
    }
}
const scripts = [];
for (const scriptPath of scriptPaths) {
    const script = readFileSync(scriptPath, 'utf8');
    // The browser would end the element there.
    if (/<\/script/i.test(script)) {
        console.error(`make_shell: ${scriptPath} holds "</script"`);
        process.exit(1);
    }
    scripts.push(`<script>\n${script}</script>`);
}
// Functions as replacements, so that no "$" in the text is taken as a pattern.
const page = shell
    .replace('@FONT_BASE64@', () => font)
    .replace('@ICON_BASE64@', () => icon)
    .replace('@PAGE_SCRIPTS@', () => scripts.join('\n'));
writeFileSync(outputPath, page);
