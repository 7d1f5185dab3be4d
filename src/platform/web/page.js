// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What the web layer calls in the page: the window, its input box, the player's keys, the message box, the prompt.
'use strict';

// The player's keys and the close box wait in a queue, of which the game
// takes one event per turn of its loop. The numbers shared with the layer
// (PAGE_*, STEP_*) are its C++ enums', written out at build time; the
// output box's text is output_box.js's, the console's console.js's.
var Karvosk = (function () {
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
        byId('output').addEventListener('scroll', OutputBox.onScroll);
        byId('console').addEventListener('scroll', PageConsole.onScroll, { passive: true });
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

        boxSet: OutputBox.set,
        boxDropLines: OutputBox.dropLines,
        boxAppend: OutputBox.append,
        boxScroll: OutputBox.scroll,
        consoleWrite: PageConsole.write,
        stderrByte: PageConsole.stderrByte,
        consoleFlush: PageConsole.flush,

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
