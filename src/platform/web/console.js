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
    // Like a real console's scrollback, it keeps its newest lines: once the
    // blocks after the oldest hold this many, the oldest goes, and a line
    // at the top says how many lines were cut there. Lines are counted by
    // their line feeds.
    const CONSOLE_LINES = 5000;
    const blocks = []; // [{element, lines}], oldest first
    let keptLines = 0;
    let cutLines = 0;
    let cutMark = null;
    let consoleBlockLength = 0;
    let consoleEndsLine = true;
    let consoleStuck = true;
    let consoleScrollOwed = false;
    let consoleScrolledTo = 0;

    function lineFeeds(text) {
        let count = 0;
        for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1))
            ++count;
        return count;
    }

    function cutOldest() {
        while (blocks.length > 1 && keptLines - blocks[0].lines >= CONSOLE_LINES) {
            const oldest = blocks.shift();
            oldest.element.remove();
            keptLines -= oldest.lines;
            cutLines += oldest.lines;
        }
        if (cutLines === 0)
            return;
        if (!cutMark) {
            cutMark = document.createElement('div');
            cutMark.className = 'cut';
            element().prepend(cutMark);
        }
        cutMark.textContent = `(${cutLines} older lines cut here)`;
    }

    // Adds text to the console; returns it.
    function appendConsole(err, chunks) {
        const decoder = err ? errDecoder : outDecoder;
        let text = '';
        for (const chunk of chunks)
            text += decoder.decode(chunk, { stream: true });
        if (!text)
            return text;
        const console_ = element();
        let block = blocks[blocks.length - 1];
        if (!block || (consoleBlockLength >= CONSOLE_BLOCK && consoleEndsLine)) {
            block = { element: document.createElement('div'), lines: 0 };
            block.element.className = 'block';
            console_.appendChild(block.element);
            blocks.push(block);
            consoleBlockLength = 0;
        }
        if (err) {
            const span = document.createElement('span');
            span.className = 'stderr';
            span.appendChild(document.createTextNode(text));
            block.element.appendChild(span);
        } else {
            block.element.appendChild(document.createTextNode(text));
        }
        const lines = lineFeeds(text);
        block.lines += lines;
        keptLines += lines;
        consoleBlockLength += text.length;
        consoleEndsLine = text.endsWith('\n');
        if (keptLines - blocks[0].lines >= CONSOLE_LINES)
            cutOldest();
        if (consoleStuck && !consoleScrollOwed) {
            consoleScrollOwed = true;
            requestAnimationFrame(() => {
                consoleScrollOwed = false;
                console_.scrollTop = console_.scrollHeight;
                consoleScrolledTo = console_.scrollTop;
            });
        }
        return text;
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
        // Shows what was written since the last flush; returns its text.
        flush() {
            let shown = '';
            while (consolePending.length > 0) {
                const segment = consolePending.shift();
                shown += appendConsole(segment.err, segment.chunks);
            }
            return shown;
        },
    };
})();
