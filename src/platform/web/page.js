// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The page's half of the web layer: the window with its two boxes, the
// console, the message box, and the queue of what the player does, which
// the game takes one event per turn of its loop.
'use strict';

var Karvosk = (function () {
    const PAGE_NONE = 0, PAGE_ENTER = 1, PAGE_ESCAPE = 2, PAGE_OTHER_KEY = 3, PAGE_CLOSE = 4;
    // The order of the start-up steps in the game's platform record.
    const STEP_REGISTER_CLASS = 0, STEP_CREATE_MAIN_WINDOW = 1, STEP_SHOW_WINDOW = 2, STEP_UPDATE_WINDOW = 3,
        STEP_CREATE_INPUT_BOX = 4, STEP_CREATE_OUTPUT_BOX = 5, STEP_CREATE_FONT = 6, STEP_SET_FONT = 7;
    const BOX_FONT = '14px "Liberation Mono"';

    const byId = (id) => document.getElementById(id);
    const queue = [];
    let lastKeyCode = 0;
    // running: keys go to the game; prompt: only Enter counts; over: nothing.
    let phase = 'running';
    let promptAnswered = false;
    let messageOpen = false;
    let focusBeforeMessage = null;
    let fontState = 'none';

    let boxDecoder = new TextDecoder('utf-8');
    const outDecoder = new TextDecoder('utf-8');
    const errDecoder = new TextDecoder('utf-8');
    // Console text not shown yet, in the order written: [{err, chunks}]
    const consolePending = [];

    // Wakes the game out of its idle wait. A key that types something
    // wakes it only once the key has had its own effect, so that a key
    // typed into the output box is dropped there before the focus moves.
    let wake = null;
    function queueEvent(kind, code) {
        queue.push({ kind: kind, code: code });
        if (wake) {
            if (kind === PAGE_OTHER_KEY)
                setTimeout(wake, 0);
            else
                wake();
            wake = null;
        }
    }

    function onKeyDown(event) {
        if (messageOpen) {
            // The message box has the keyboard to itself; Enter, Escape and
            // Space close it as its OK button would.
            if (event.key === 'Enter' || event.key === 'Escape' || event.key === ' ')
                closeMessageBox();
            event.preventDefault();
            return;
        }
        if (phase === 'prompt') {
            // The window is no longer serviced: nothing typed reaches it.
            event.preventDefault();
            if (event.key === 'Enter')
                promptAnswered = true;
            return;
        }
        if (phase !== 'running')
            return;
        if (event.key === 'Enter') {
            event.preventDefault();
            queueEvent(PAGE_ENTER, 13);
        } else if (event.key === 'Escape') {
            event.preventDefault();
            queueEvent(PAGE_ESCAPE, 27);
        } else {
            // The key itself still goes where the focus is: into the input
            // box, or into the read-only output box, which drops it.
            queueEvent(PAGE_OTHER_KEY, event.keyCode);
        }
    }

    // An edit box without automatic scrolling: a character that would not
    // fit the box's width is refused.
    let measureContext = null;
    function textWidth(input, text) {
        if (!measureContext)
            measureContext = document.createElement('canvas').getContext('2d');
        measureContext.font = getComputedStyle(input).font;
        return measureContext.measureText(text).width;
    }
    function roomInInput(input) {
        const style = getComputedStyle(input);
        return input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    }
    function onBeforeInput(event) {
        if (!event.inputType.startsWith('insert'))
            return;
        const input = event.target;
        let added = event.data;
        if (added == null && event.dataTransfer)
            added = event.dataTransfer.getData('text/plain');
        if (added == null)
            return;
        const start = input.selectionStart, end = input.selectionEnd;
        const after = input.value.slice(0, start) + added + input.value.slice(end);
        if (textWidth(input, after) > roomInInput(input))
            event.preventDefault();
    }

    function start() {
        document.addEventListener('keydown', onKeyDown, true);
        byId('input').addEventListener('beforeinput', onBeforeInput);
        byId('output').addEventListener('scroll', onBoxScroll);
        byId('console').addEventListener('scroll', onConsoleScroll, { passive: true });
        byId('close').addEventListener('click', () => {
            if (phase === 'running')
                queueEvent(PAGE_CLOSE, 0);
        });
        byId('error-ok').addEventListener('click', closeMessageBox);
        byId('play-again').addEventListener('click', () => location.reload());
    }

    function closeMessageBox() {
        if (!messageOpen)
            return;
        messageOpen = false;
        byId('error-box').hidden = true;
        if (focusBeforeMessage && focusBeforeMessage.focus)
            focusBeforeMessage.focus();
    }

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
        const console_ = byId('console');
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
    // The console follows its end until the player scrolls up, and again
    // once the player is back at the end.
    function onConsoleScroll() {
        const console_ = byId('console');
        consoleStuck = console_.scrollTop >= consoleScrolledTo - 2 ||
            console_.scrollTop + console_.clientHeight >= console_.scrollHeight - 2;
        if (consoleStuck)
            consoleScrolledTo = console_.scrollTop;
    }

    // The output box holds the whole text of the game's box, but a textarea
    // lays out all of its text again at every change, which at the box's
    // cap takes longer than a turn should. So the textarea holds a window:
    // the newest lines, where the game keeps the view, and older ones only
    // once the player scrolls up to them.
    const WINDOW_LINES = 400;
    const WINDOW_MARGIN = 30;
    const boxLines = []; // the box's text, a line each, with its LF
    let boxFirst = 0;    // the first of boxLines in the textarea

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
    function lineHeight(box) {
        return parseFloat(getComputedStyle(box).lineHeight) || 14;
    }
    // Makes the textarea begin at line start of the box's text.
    function moveWindow(start) {
        const box = byId('output');
        if (start > boxFirst)
            box.setRangeText('', 0, lengthOf(boxFirst, start), 'preserve');
        else if (start < boxFirst)
            box.setRangeText(boxLines.slice(start, boxFirst).join(''), 0, 0, 'preserve');
        boxFirst = start;
    }
    // Scrolled up to the window's top: the older lines come in above, and
    // the view stays where it was.
    function onBoxScroll() {
        const box = byId('output');
        if (boxFirst === 0 || box.scrollTop > 2 * lineHeight(box))
            return;
        const height = box.scrollHeight;
        moveWindow(Math.max(0, boxFirst - WINDOW_LINES));
        box.scrollTop += box.scrollHeight - height;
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
        start: start,

        windowStep(step) {
            switch (step) {
            case STEP_REGISTER_CLASS:
                return true;
            case STEP_CREATE_MAIN_WINDOW:
                return !!byId('window') && !!byId('client');
            case STEP_SHOW_WINDOW:
                if (byId('window'))
                    byId('window').hidden = false;
                return true;
            case STEP_UPDATE_WINDOW:
                return !!byId('window') && !byId('window').hidden;
            case STEP_CREATE_INPUT_BOX:
                return !!byId('input');
            case STEP_CREATE_OUTPUT_BOX:
                return !!byId('output');
            case STEP_CREATE_FONT:
                if (!document.fonts)
                    return false;
                fontState = 'pending';
                document.fonts.load(BOX_FONT).then(
                    (faces) => { fontState = faces.length > 0 ? 'loaded' : 'failed'; },
                    () => { fontState = 'failed'; });
                return true;
            case STEP_SET_FONT:
                if (byId('output'))
                    byId('output').classList.add('box-font');
                return true;
            }
            return false;
        },
        fontPending: () => fontState === 'pending',
        fontLoaded: () => fontState === 'loaded',

        takeEvent() {
            const event = queue.shift();
            if (!event)
                return PAGE_NONE;
            lastKeyCode = event.code;
            return event.kind;
        },
        lastKeyCode: () => lastKeyCode,
        waitForEvent(milliseconds) {
            return new Promise((resolve) => {
                const timer = setTimeout(() => {
                    wake = null;
                    resolve();
                }, milliseconds);
                wake = () => {
                    clearTimeout(timer);
                    resolve();
                };
            });
        },
        destroyWindow() {
            byId('window').hidden = true;
        },

        inputHasFocus: () => document.activeElement === byId('input'),
        focusInput() {
            const input = byId('input');
            if (!input)
                return false;
            input.focus();
            return document.activeElement === input;
        },
        inputText: () => byId('input').value,
        inputClear() {
            byId('input').value = '';
        },

        boxSet(bytes) {
            boxDecoder = new TextDecoder('utf-8');
            boxLines.length = 0;
            addLines(boxDecoder.decode(bytes, { stream: true }));
            boxFirst = Math.max(0, boxLines.length - WINDOW_LINES);
            byId('output').value = boxLines.slice(boxFirst).join('');
        },
        boxDropLines(lines) {
            const box = byId('output');
            if (lines > boxFirst)
                box.setRangeText('', 0, lengthOf(boxFirst, lines), 'preserve');
            boxLines.splice(0, lines);
            boxFirst = Math.max(0, boxFirst - lines);
        },
        boxAppend(bytes) {
            const text = boxDecoder.decode(bytes, { stream: true });
            addLines(text);
            const box = byId('output');
            const end = box.textLength;
            box.setRangeText(text, end, end, 'preserve');
        },
        // As far down from the box's first line as asked; the box stops at
        // its end.
        boxScroll(lines) {
            const box = byId('output');
            const start = Math.max(0, Math.min(lines - WINDOW_MARGIN, boxLines.length - WINDOW_LINES));
            moveWindow(start);
            box.scrollTop = (lines - boxFirst) * lineHeight(box);
        },
        consoleWrite(bytes) {
            pendingFor(false).push(bytes.slice());
        },
        stderrByte(byte) {
            pendingFor(true).push(Uint8Array.of(byte));
        },
        consoleFlush() {
            while (consolePending.length > 0) {
                const segment = consolePending.shift();
                appendConsole(segment.err, segment.chunks);
            }
        },

        clockMs() {
            if (typeof performance === 'undefined' || typeof performance.now !== 'function')
                return NaN;
            return performance.now();
        },

        // The report is composed in the Windows ANSI code page.
        messageBox(bytes) {
            byId('error-text').textContent = new TextDecoder('windows-1252').decode(bytes);
            focusBeforeMessage = document.activeElement;
            messageOpen = true;
            byId('error-box').hidden = false;
            byId('error-ok').focus();
        },
        messageBoxOpen: () => messageOpen,

        promptBegin() {
            phase = 'prompt';
            promptAnswered = false;
        },
        promptAnswered: () => promptAnswered,

        gameOver(exitCode) {
            phase = 'over';
            const over = byId('game-over');
            over.dataset.exitCode = String(exitCode);
            over.hidden = false;
        },
    };
})();

// Emscripten's code, which follows this script in the page, reads Module.
/* exported Module */
var Module = {
    // The game writes its failure reports to standard error.
    stderr: (byte) => Karvosk.stderrByte(byte),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
};

Karvosk.start();
