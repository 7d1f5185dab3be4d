// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// Serves the built site on 127.0.0.1, on a free port, until stopped.
//   node serve.mjs SITE_DIRECTORY      prints the link, serves until Ctrl-C
// The browser tests import serveSite() to serve the page under test.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.ttf': 'font/ttf',
    '.txt': 'text/plain; charset=utf-8',
};

export function serveSite(root) {
    const base = path.resolve(root);
    const server = createServer(async (request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = path.resolve(base, '.' + (name.endsWith('/') ? name + 'index.html' : name));
        if (file !== base && !file.startsWith(base + path.sep)) {
            response.writeHead(403).end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-store',
            });
            response.end(body);
        } catch {
            response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        }
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
        });
    });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const root = process.argv[2];
    if (!root) {
        console.error('usage: node serve.mjs SITE_DIRECTORY');
        process.exit(2);
    }
    const { url } = await serveSite(root);
    console.log(`Karvosk is at ${url} (Ctrl-C stops the server)`);
    process.on('SIGINT', () => process.exit(0));
}
