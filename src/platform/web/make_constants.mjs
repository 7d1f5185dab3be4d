// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Writes the numbers the page's script shares with the C++ layer as JavaScript constants, read from the C++ enums.
//   node make_constants.mjs OUTPUT
// Each enumerator becomes a constant of its own name. Anything it cannot
// read for certain (no such enum, a value it cannot work out) fails the
// build rather than give the page a wrong number. The lint settings read
// the same names through sharedConstants().
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

// The enums the page shares, each by its header under src/platform/.
export const SHARED_ENUMS = [
    ['platform.h', 'Window_Step'],
    ['web/page_event.h', 'Page_Event'],
];
const platformFolder = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

function fail(message) {
    console.error(`make_constants: ${message}`);
    process.exit(1);
}

// The enumerators of the enum called name in a C++ source, with their values.
function enumerators(file, name) {
    const source = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\//g, ' ').replace(/\/\/[^\n]*/g, '');
    const definition = new RegExp(`\\benum\\s+(?:(?:class|struct)\\s+)?${name}\\b[^{};]*\\{([^}]*)\\}`, 'g');
    const found = [...source.matchAll(definition)];
    if (found.length !== 1)
        fail(found.length === 0 ? `no enum ${name} in ${file}` : `enum ${name} is defined ${found.length} times in ${file}`);
    const values = new Map();
    let next = 0;
    const items = found[0][1].split(',').map((item) => item.trim());
    // A trailing comma leaves one empty item at the end, and only there.
    if (items[items.length - 1] === '')
        items.pop();
    for (const item of items) {
        const parts = /^([A-Za-z_]\w*)(?:\s*=\s*(\S.*))?$/s.exec(item);
        if (!parts)
            fail(`cannot read "${item}" in enum ${name} of ${file}`);
        const [, enumerator, value] = parts;
        if (value !== undefined) {
            const literal = /^(-?)(?:(0|[1-9]\d*)|0[xX]([0-9a-fA-F]+))[uUlL]*$/.exec(value);
            if (literal)
                next = (literal[1] ? -1 : 1) * (literal[2] ? Number(literal[2]) : Number.parseInt(literal[3], 16));
            else if (values.has(value))
                next = values.get(value);
            else
                fail(`cannot work out ${enumerator} = ${value} in enum ${name} of ${file}`);
        }
        if (values.has(enumerator))
            fail(`${enumerator} twice in enum ${name} of ${file}`);
        values.set(enumerator, next);
        next += 1;
    }
    if (values.size === 0)
        fail(`enum ${name} in ${file} has no enumerators`);
    return values;
}

// Every shared enumerator with its value, in the enums' order.
export function sharedConstants() {
    const constants = new Map();
    for (const [header, name] of SHARED_ENUMS) {
        for (const [enumerator, value] of enumerators(path.join(platformFolder, header), name)) {
            if (constants.has(enumerator))
                fail(`${enumerator} comes in two enums`);
            constants.set(enumerator, value);
        }
    }
    return constants;
}

function writeConstants(outputPath) {
    const lines = [
        '// The numbers the page shares with the C++ layer, written by make_constants.mjs from its enums.',
        "'use strict';",
        '',
    ];
    for (const [enumerator, value] of sharedConstants())
        lines.push(`const ${enumerator} = ${value};`);
    writeFileSync(outputPath, lines.join('\n') + '\n');
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
    const [outputPath, ...rest] = process.argv.slice(2);
    if (!outputPath || rest.length > 0) {
        console.error('usage: node make_constants.mjs OUTPUT');
        process.exit(2);
    }
    writeConstants(outputPath);
}
