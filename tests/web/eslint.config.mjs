// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// ESLint's settings for every script of the tree, run by scripts/lint from
// the root (eslint --config tests/web/eslint.config.mjs), so the patterns
// below name files from there.
import js from '@eslint/js';
import globals from 'globals';

export default [
    { ignores: ['**/node_modules/', 'build*/'] },
    js.configs.recommended,
    {
        // The page's script, a plain script in the browser: what it defines
        // at the top is what the web layer's EM_JS functions call.
        files: ['src/platform/web/page.js'],
        languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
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
