// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Builds the page's shell for emcc: shell.html with the font, the game's icon,
// the licences and the page's scripts put in place.
//   node make_shell.mjs --shell SHELL --font FONT --icon ICON --licence FILE --font-licence-name NAME
//       [--font-licence FILE]... --output OUTPUT SCRIPT...
// The finished index.html then needs no other file: it carries the game's
// licence and the font's (its notice, then the licence the notice names,
// where the notice does not hold it), and names the font's licence.
// Each script goes into a <script> element of its own, in the order given,
// so that each keeps its own 'use strict' and sees what those before it made.
//   node make_shell.mjs --policy PAGE
// Then, once emcc has put the game's script into the page, writes the
// page's content security policy into it: its own scripts and its style by
// their hashes, WebAssembly, the font and the icon from data: URLs, and
// nothing else.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const usage = 'usage: node make_shell.mjs --shell SHELL --font FONT --icon ICON --licence FILE --font-licence-name NAME ' +
    '[--font-licence FILE]... --output OUTPUT SCRIPT...';
function fail(message) {
    console.error(`make_shell: ${message}`);
    process.exit(1);
}

const POLICY_MARK = '@CONTENT_SECURITY_POLICY@';
const hashOf = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
function writePolicy(pagePath) {
    const page = readFileSync(pagePath, 'utf8');
    if (page.split(POLICY_MARK).length !== 2)
        fail(`${pagePath} has not one ${POLICY_MARK}`);
    const scripts = [...page.matchAll(/<script>([^]*?)<\/script>/g)].map((found) => hashOf(found[1]));
    const styles = [...page.matchAll(/<style>([^]*?)<\/style>/g)].map((found) => hashOf(found[1]));
    if (scripts.length === 0 || styles.length === 0 || /<(script|style)\b(?!>)/.test(page))
        fail(`${pagePath}: a script or style element that is not plain <script> or <style>`);
    // Emscripten's loader fetches the game's own data: URL first, then
    // decodes it itself when the fetch fails; data: is no network.
    const policy = ["default-src 'none'", `script-src ${scripts.join(' ')} 'wasm-unsafe-eval'`,
                    `style-src ${styles.join(' ')}`, 'img-src data:', 'font-src data:', 'connect-src data:',
                    "base-uri 'none'", "form-action 'none'"].join('; ');
    writeFileSync(pagePath, page.replace(POLICY_MARK, () => policy));
}
if (process.argv[2] === '--policy') {
    if (process.argv.length !== 4) {
        console.error('usage: node make_shell.mjs --policy PAGE');
        process.exit(2);
    }
    writePolicy(process.argv[3]);
    process.exit(0);
}

const options = { 'font-licence': [] };
const scriptPaths = [];
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
    const name = /^--(shell|font|icon|licence|font-licence|font-licence-name|output)$/.exec(argv[i]);
    if (!name) {
        scriptPaths.push(argv[i]);
        continue;
    }
    if (i + 1 >= argv.length)
        fail(`${argv[i]} needs a file`);
    if (name[1] === 'font-licence')
        options[name[1]].push(argv[++i]);
    else
        options[name[1]] = argv[++i];
}
if (!options.shell || !options.font || !options.icon || !options.licence || !options['font-licence-name'] ||
    !options.output || scriptPaths.length === 0) {
    console.error(usage);
    process.exit(2);
}

const shell = readFileSync(options.shell, 'utf8');
for (const mark of ['@FONT_BASE64@', '@ICON_BASE64@', '@LICENSE_TEXT@', '@FONT_LICENSE_TEXT@', '@FONT_LICENSE_NAME@', '@PAGE_SCRIPTS@',
                    '{{{ SCRIPT }}}', POLICY_MARK]) {
    if (!shell.includes(mark))
        fail(`${options.shell} has no ${mark}`);
}
const font = readFileSync(options.font).toString('base64');
const icon = readFileSync(options.icon).toString('base64');
const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const licence = escapeHtml(readFileSync(options.licence, 'utf8'));
const fontLicence = options['font-licence'].map((file) => escapeHtml(readFileSync(file, 'utf8'))).join('\n\n');
const scripts = [];
for (const scriptPath of scriptPaths) {
    const script = readFileSync(scriptPath, 'utf8');
    // The browser would end the element there.
    if (/<\/script/i.test(script))
        fail(`${scriptPath} holds "</script"`);
    scripts.push(`<script>\n${script}</script>`);
}
// Functions as replacements, so that no "$" in the text is taken as a pattern.
const page = shell.replace('@FONT_BASE64@', () => font)
    .replace('@ICON_BASE64@', () => icon)
    .replace('@LICENSE_TEXT@', () => licence)
    .replace('@FONT_LICENSE_TEXT@', () => fontLicence)
    .replace('@FONT_LICENSE_NAME@', () => escapeHtml(options['font-licence-name']))
    .replace('@PAGE_SCRIPTS@', () => scripts.join('\n'));
writeFileSync(options.output, page);
