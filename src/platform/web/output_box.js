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
    let goalColumn = null; // where a run of Up and Down keys keeps the caret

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
    function readLineHeight() {
        if (lineHeight === 0)
            lineHeight = parseFloat(getComputedStyle(textarea()).lineHeight) || 14;
        return lineHeight;
    }

    // The caret of a read-only edit box, which a read-only textarea lacks:
    // the arrows, Page Up and Down, Home and End move it through the text,
    // by words with Ctrl, and with Shift they select. The box's lines never
    // wrap (the game breaks them before they are as wide as the box), so a
    // line of the text is a row of the box.
    const lineStart = (text, at) => text.lastIndexOf('\n', at - 1) + 1;
    const lineEnd = (text, at) => {
        const end = text.indexOf('\n', at);
        return end < 0 ? text.length : end;
    };
    function wordLeft(text, at) {
        while (at > 0 && /\s/.test(text[at - 1]))
            --at;
        while (at > 0 && !/\s/.test(text[at - 1]))
            --at;
        return at;
    }
    function wordRight(text, at) {
        while (at < text.length && !/\s/.test(text[at]))
            ++at;
        while (at < text.length && /\s/.test(text[at]))
            ++at;
        return at;
    }
    // The place lines rows down (up when negative), in the goal column.
    function linesAway(text, at, lines) {
        let start = lineStart(text, at);
        for (; lines < 0 && start > 0; ++lines)
            start = lineStart(text, start - 1);
        for (; lines > 0; --lines) {
            const end = lineEnd(text, start);
            if (end === text.length)
                break;
            start = end + 1;
        }
        return Math.min(start + goalColumn, lineEnd(text, start));
    }
    function moveCaret(event) {
        const box = textarea();
        const text = box.value;
        const backward = box.selectionDirection === 'backward';
        let anchor = backward ? box.selectionEnd : box.selectionStart;
        let caret = backward ? box.selectionStart : box.selectionEnd;
        const vertical = ['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown'].includes(event.key);
        if (!vertical || goalColumn === null)
            goalColumn = caret - lineStart(text, caret);
        const page = Math.max(1, Math.floor(box.clientHeight / readLineHeight()) - 1);
        const collapsing = !event.shiftKey && anchor !== caret;
        switch (event.key) {
        case 'ArrowLeft':
            caret = collapsing ? Math.min(anchor, caret)
                : event.ctrlKey ? wordLeft(text, caret) : Math.max(0, caret - 1);
            break;
        case 'ArrowRight':
            caret = collapsing ? Math.max(anchor, caret)
                : event.ctrlKey ? wordRight(text, caret) : Math.min(text.length, caret + 1);
            break;
        case 'ArrowUp':
        case 'ArrowDown':
            caret = linesAway(text, caret, event.key === 'ArrowUp' ? -1 : 1);
            break;
        case 'PageUp':
        case 'PageDown':
            caret = linesAway(text, caret, event.key === 'PageUp' ? -page : page);
            break;
        case 'Home':
            caret = event.ctrlKey ? 0 : lineStart(text, caret);
            break;
        case 'End':
            caret = event.ctrlKey ? text.length : lineEnd(text, caret);
            break;
        default:
            return false;
        }
        if (!vertical)
            goalColumn = null;
        if (!event.shiftKey)
            anchor = caret;
        box.setSelectionRange(Math.min(anchor, caret), Math.max(anchor, caret),
                              caret < anchor ? 'backward' : 'forward');
        // The caret's row in view.
        const top = (text.slice(0, caret).split('\n').length - 1) * readLineHeight();
        if (top < box.scrollTop)
            box.scrollTop = top;
        else if (top + lineHeight > box.scrollTop + box.clientHeight)
            box.scrollTop = top + lineHeight - box.clientHeight;
        return true;
    }

    function scrollAtFrame() {
        const line = scrollOwed;
        scrollOwed = null;
        textarea().scrollTop = (line - boxFirst) * lineHeight;
    }

    return {
        // A caret key pressed in the box: true when the box has moved its
        // caret for it.
        caretKey: moveCaret,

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
        // A caret at the end stays at the end, so that the box, once it has
        // the focus, shows the end it was following; a caret the player put
        // elsewhere stays there.
        append(bytes) {
            const text = boxDecoder.decode(bytes, { stream: true });
            addLines(text);
            const box = textarea();
            const end = box.textLength;
            const atEnd = box.selectionStart === end && box.selectionEnd === end;
            box.setRangeText(text, end, end, atEnd ? 'end' : 'preserve');
        },
        // As far down from the box's first line as asked; the box stops at
        // its end. The window keeps the lines from WINDOW_MARGIN above that
        // line to the end, and at least the last WINDOW_LINES.
        scroll(lines) {
            readLineHeight();
            const start = Math.max(0, Math.min(lines - WINDOW_MARGIN, boxLines.length - WINDOW_LINES));
            if (start < boxFirst || start > boxFirst + WINDOW_SLACK)
                moveWindow(start);
            if (scrollOwed === null)
                requestAnimationFrame(scrollAtFrame);
            scrollOwed = lines;
        },
    };
})();
