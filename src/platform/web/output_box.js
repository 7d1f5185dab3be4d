// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The page's output box: the game's box text, of which its textarea holds the newest lines.
'use strict';

// The output box holds the whole text of the game's box, but a textarea
// lays out all of its text again at every change, which at the box's cap
// takes longer than a turn should. So the textarea holds a window: the
// newest lines, where the game keeps the view, and older ones only once
// the player scrolls up to them.
//
// A turn only writes: the text goes in at once, and the scroll waits for
// the next frame, where the console's scroll lays the page out anyway. So
// the browser lays the page out once for a turn, however many pieces the
// turn wrote, and no size is read while the text is still changing.
/* exported OutputBox */
var OutputBox = (function () {
    const WINDOW_LINES = 400;
    const WINDOW_MARGIN = 30;
    // How far the window may grow past WINDOW_LINES as text comes in before
    // its oldest lines are taken out, so that most turns change the
    // textarea once.
    const WINDOW_SLACK = 100;
    const boxLines = []; // the box's text, a line each, with its LF
    let boxFirst = 0;    // the first of boxLines in the textarea
    let boxDecoder = new TextDecoder('utf-8');
    let lineHeight = 0;  // read once, when the box first scrolls
    let scrollOwed = null; // the line to show at the top at the next frame

    const textarea = () => document.getElementById('output');

    function addLines(text) {
        let from = 0;
        const last = boxLines.length - 1;
        if (last >= 0 && !boxLines[last].endsWith('\n')) {
            const end = text.indexOf('\n');
            from = end < 0 ? text.length : end + 1;
            boxLines[last] += text.slice(0, from);
        }
        while (from < text.length) {
            const end = text.indexOf('\n', from);
            const next = end < 0 ? text.length : end + 1;
            boxLines.push(text.slice(from, next));
            from = next;
        }
    }
    function lengthOf(from, to) {
        let length = 0;
        for (let i = from; i < to; ++i)
            length += boxLines[i].length;
        return length;
    }
    // Makes the textarea begin at line start of the box's text.
    function moveWindow(start) {
        const box = textarea();
        if (start > boxFirst)
            box.setRangeText('', 0, lengthOf(boxFirst, start), 'preserve');
        else if (start < boxFirst)
            box.setRangeText(boxLines.slice(start, boxFirst).join(''), 0, 0, 'preserve');
        boxFirst = start;
    }
    function scrollAtFrame() {
        const line = scrollOwed;
        scrollOwed = null;
        textarea().scrollTop = (line - boxFirst) * lineHeight;
    }

    return {
        // Scrolled up to the window's top: the older lines come in above,
        // and the view stays where it was.
        onScroll() {
            const box = textarea();
            if (boxFirst === 0 || box.scrollTop > 2 * lineHeight)
                return;
            const height = box.scrollHeight;
            moveWindow(Math.max(0, boxFirst - WINDOW_LINES));
            box.scrollTop += box.scrollHeight - height;
        },

        set(bytes) {
            boxDecoder = new TextDecoder('utf-8');
            boxLines.length = 0;
            addLines(boxDecoder.decode(bytes, { stream: true }));
            boxFirst = Math.max(0, boxLines.length - WINDOW_LINES);
            textarea().value = boxLines.slice(boxFirst).join('');
        },
        dropLines(lines) {
            const box = textarea();
            if (lines > boxFirst)
                box.setRangeText('', 0, lengthOf(boxFirst, lines), 'preserve');
            boxLines.splice(0, lines);
            boxFirst = Math.max(0, boxFirst - lines);
        },
        append(bytes) {
            const text = boxDecoder.decode(bytes, { stream: true });
            addLines(text);
            const box = textarea();
            const end = box.textLength;
            box.setRangeText(text, end, end, 'preserve');
        },
        // As far down from the box's first line as asked; the box stops at
        // its end. The window keeps the lines from WINDOW_MARGIN above that
        // line to the end, and at least the last WINDOW_LINES.
        scroll(lines) {
            if (lineHeight === 0)
                lineHeight = parseFloat(getComputedStyle(textarea()).lineHeight) || 14;
            const start = Math.max(0, Math.min(lines - WINDOW_MARGIN, boxLines.length - WINDOW_LINES));
            if (start < boxFirst || start > boxFirst + WINDOW_SLACK)
                moveWindow(start);
            if (scrollOwed === null)
                requestAnimationFrame(scrollAtFrame);
            scrollOwed = lines;
        },
    };
})();
