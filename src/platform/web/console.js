// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The console beside the window: standard output, and standard error in red, shown at each flush.
'use strict';

/* exported PageConsole */
var PageConsole = (function () {
    const outDecoder = new TextDecoder('utf-8');
    const errDecoder = new TextDecoder('utf-8');
    // Console text not shown yet, in the order written: [{err, chunks}]
    const consolePending = [];

    const element = () => document.getElementById('console');

    // The console's text goes into blocks of about CONSOLE_BLOCK characters,
    // each new one begun after a line feed, so that the browser lays out
    // only the newest block when text is added. Its scroll waits for the
    // next frame, which lays the page out anyway.
    const CONSOLE_BLOCK = 16384;
    let consoleBlock = null;
    let consoleBlockLength = 0;
    let consoleEndsLine = true;
    let consoleStuck = true;
    let consoleScrollOwed = false;
    let consoleScrolledTo = 0;

    function appendConsole(err, chunks) {
        const decoder = err ? errDecoder : outDecoder;
        let text = '';
        for (const chunk of chunks)
            text += decoder.decode(chunk, { stream: true });
        if (!text)
            return;
        const console_ = element();
        if (!consoleBlock || (consoleBlockLength >= CONSOLE_BLOCK && consoleEndsLine)) {
            consoleBlock = document.createElement('div');
            consoleBlock.className = 'block';
            console_.appendChild(consoleBlock);
            consoleBlockLength = 0;
        }
        if (err) {
            const span = document.createElement('span');
            span.className = 'stderr';
            span.appendChild(document.createTextNode(text));
            consoleBlock.appendChild(span);
        } else {
            consoleBlock.appendChild(document.createTextNode(text));
        }
        consoleBlockLength += text.length;
        consoleEndsLine = text.endsWith('\n');
        if (consoleStuck && !consoleScrollOwed) {
            consoleScrollOwed = true;
            requestAnimationFrame(() => {
                consoleScrollOwed = false;
                console_.scrollTop = console_.scrollHeight;
                consoleScrolledTo = console_.scrollTop;
            });
        }
    }

    function pendingFor(err) {
        const last = consolePending[consolePending.length - 1];
        if (last && last.err === err)
            return last.chunks;
        const segment = { err: err, chunks: [] };
        consolePending.push(segment);
        return segment.chunks;
    }

    return {
        // The console follows its end until the player scrolls up, and
        // again once the player is back at the end.
        onScroll() {
            const console_ = element();
            consoleStuck = console_.scrollTop >= consoleScrolledTo - 2 ||
                console_.scrollTop + console_.clientHeight >= console_.scrollHeight - 2;
            if (consoleStuck)
                consoleScrolledTo = console_.scrollTop;
        },

        write(bytes) {
            pendingFor(false).push(bytes.slice());
        },
        stderrByte(byte) {
            pendingFor(true).push(Uint8Array.of(byte));
        },
        flush() {
            while (consolePending.length > 0) {
                const segment = consolePending.shift();
                appendConsole(segment.err, segment.chunks);
            }
        },
    };
})();
