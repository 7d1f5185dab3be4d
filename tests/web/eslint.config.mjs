// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// ESLint's settings for every script of the tree, run by scripts/lint from
// the root (eslint --config tests/web/eslint.config.mjs), so the patterns
// below name files from there.
import js from '@eslint/js';
import globals from 'globals';

import { sharedConstants } from '../../src/platform/web/make_constants.mjs';

const readonly = (names) => Object.fromEntries(names.map((name) => [name, 'readonly']));

export default [
    { ignores: ['**/node_modules/', 'build*/'] },
    js.configs.recommended,
    {
        // The page's scripts, plain scripts in the browser that load in
        // turn: the numbers written from the C++ enums, then output_box.js
        // and console.js, whose objects page.js uses; what page.js defines
        // at the top is what the web layer's EM_JS functions call.
        files: ['src/platform/web/*.js'],
        languageOptions: {
            sourceType: 'script',
            globals: { ...globals.browser, ...readonly([...sharedConstants().keys()]) },
        },
    },
    {
        files: ['src/platform/web/page.js'],
        languageOptions: { globals: readonly(['OutputBox', 'PageConsole']) },
    },
    {
        // Node's programs. The browser tests also hand functions to the
        // page, which run there, with the browser's globals.
        files: ['**/*.mjs'],
        languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    },
    {
        // There they may call the page's own object.
        files: ['tests/web/*.mjs'],
        languageOptions: { globals: { Karvosk: 'readonly' } },
    },
];
