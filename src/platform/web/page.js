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
    // The line of the last Enter the game took, until it has cleared it.
    let enteredLine = '';
    // Whether the input box had the focus when the key the game took last
    // was pressed: a window's queue hands the game each key with the focus
    // that the keys before it left, not with what keys after it did.
    let inputHadFocus = null;
    // running: keys go to the game; prompt: only Enter counts; over: nothing.
    let phase = 'running';
    // Each of the game's waits but the idle one ends when its promise is
    // resolved: these resolve them.
    let answerPrompt = null;
    let closeMessage = null;
    let focusBeforeMessage = null;
    let fontLoad = Promise.resolve(false);
    // What the console was given since the game last waited, for the live
    // region that tells a screen reader what each turn added.
    let news = '';
    // Whether the focus last left the input box by Tab or Shift+Tab, with no
    // click since: a character typed then is the input box's.
    let tabbedAway = false;

    // Wakes the game out of its idle wait. A key that types something
    // wakes it only once the key has had its own effect, so that a key
    // typed into the output box is dropped there before the focus moves.
    let wake = null;
    function queueEvent(kind, code, line) {
        queue.push({ kind: kind, code: code, line: line, inputHadFocus: document.activeElement === byId('input') });
        if (wake) {
            if (kind === PAGE_OTHER_KEY)
                setTimeout(wake, 0);
            else
                wake();
            wake = null;
        }
    }

    // The live region holds what the game wrote since it last waited, as
    // the output box shows it: a line break for "\r\n", nothing for a
    // carriage return alone.
    function announce() {
        if (news === '')
            return;
        byId('news').textContent = news.replace(/\r\n/g, '\n').replace(/\r/g, '');
        news = '';
    }

    // The keys with which a player reads a box, which only move through its
    // text or select it, so that a selection can be copied.
    const MOVING_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home',
                                 'End', 'Control', 'Shift']);
    function onlyMovesOrSelects(event) {
        if (event.altKey || event.metaKey)
            return false;
        if (MOVING_KEYS.has(event.key))
            return true;
        const key = event.key.toLowerCase();
        return event.ctrlKey && !event.shiftKey && (key === 'a' || key === 'c' || key === 'insert');
    }
    const beingRead = (target) => target === byId('output') || target === byId('console');
    // Enter and Space on a focused button or link press it.
    const pressesControl = (event) => (event.key === 'Enter' || event.key === ' ') &&
        event.target instanceof Element && event.target.matches('button, a[href], summary');
    const typesCharacter = (event) => [...event.key].length === 1 && !event.metaKey &&
        (event.getModifierState('AltGraph') || (!event.ctrlKey && !event.altKey));

    function onKeyDown(event) {
        // While an input method composes, every key is its own, the Enter
        // that commits the composition too.
        if (event.isComposing || event.keyCode === 229)
            return;
        if (closeMessage) {
            // The message box has the keyboard to itself; Enter, Escape and
            // Space close it as its OK button would.
            event.preventDefault();
            if (event.key === 'Enter' || event.key === 'Escape' || event.key === ' ')
                closeMessageBox();
            return;
        }
        // Tab moves between the boxes, and the keys that read a box stay
        // with it: neither reaches the game. Both work after the game too.
        if (event.key === 'Tab') {
            if (event.target === byId('input'))
                tabbedAway = true;
            return;
        }
        if (beingRead(event.target) && onlyMovesOrSelects(event)) {
            if (event.target === byId('output') && OutputBox.caretKey(event))
                event.preventDefault();
            return;
        }
        if (phase === 'over')
            return;
        if (phase === 'prompt') {
            // The window is no longer serviced: nothing typed reaches it.
            event.preventDefault();
            if (event.key === 'Enter' && answerPrompt) {
                const answer = answerPrompt;
                answerPrompt = null;
                answer();
            }
            return;
        }
        if (pressesControl(event))
            return;
        if (event.key === 'Enter') {
            // The line is what was typed before this Enter: the box is
            // emptied now, so that keys typed before the game takes the
            // line begin the next one, as they would in a window whose
            // keys wait in its queue.
            event.preventDefault();
            const input = byId('input');
            const line = input.value;
            input.value = '';
            queueEvent(PAGE_ENTER, 13, line);
        } else if (event.key === 'Escape') {
            event.preventDefault();
            queueEvent(PAGE_ESCAPE, 27);
        } else {
            // The key itself still goes where the focus is: into the input
            // box, or into the read-only output box, which drops it. Where
            // Tab took the focus from the input box, a character brings it
            // back first and so goes into the input box, since a window's
            // Tab never leaves it; so does one typed while the game has yet
            // to take a key that moves the focus there, as the window's
            // queue hands it to the input box once that key has moved it.
            const focusOwed = queue.some((owed) => owed.kind === PAGE_OTHER_KEY && !owed.inputHadFocus);
            if ((tabbedAway || focusOwed) && event.target !== byId('input') && typesCharacter(event))
                byId('input').focus();
            queueEvent(PAGE_OTHER_KEY, event.keyCode);
        }
    }

    // An edit box without automatic scrolling: a character that would not
    // fit the box's width is refused. The box's font and width are fixed,
    // so they are read once, at the first character typed.
    let measure = null;
    function fitsInput(input, text) {
        if (!measure) {
            const style = getComputedStyle(input);
            measure = {
                context: document.createElement('canvas').getContext('2d'),
                room: input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
            };
            measure.context.font = style.font;
        }
        return measure.context.measureText(text).width <= measure.room;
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
        if (!fitsInput(input, input.value.slice(0, start) + added + input.value.slice(end)))
            event.preventDefault();
    }
    // A paste goes in as into the window's one-line edit box: its first
    // line, as much of that as fits, and no line break of it enters
    // anything.
    function onPaste(event) {
        event.preventDefault();
        const input = event.target;
        const start = input.selectionStart, end = input.selectionEnd;
        const before = input.value.slice(0, start), after = input.value.slice(end);
        const line = Array.from(event.clipboardData.getData('text/plain').split(/[\r\n]/, 1)[0]);
        let fit = 0, over = line.length + 1;
        while (over - fit > 1) {
            const middle = Math.floor((fit + over) / 2);
            if (fitsInput(input, before + line.slice(0, middle).join('') + after))
                fit = middle;
            else
                over = middle;
        }
        input.setRangeText(line.slice(0, fit).join(''), start, end, 'end');
    }

    function start() {
        document.addEventListener('keydown', onKeyDown, true);
        byId('input').addEventListener('beforeinput', onBeforeInput);
        byId('input').addEventListener('paste', onPaste);
        document.addEventListener('pointerdown', () => { tabbedAway = false; }, true);
        byId('output').addEventListener('scroll', OutputBox.onScroll, { passive: true });
        byId('console').addEventListener('scroll', PageConsole.onScroll, { passive: true });
        byId('close').addEventListener('click', () => {
            if (phase === 'running')
                queueEvent(PAGE_CLOSE, 0);
        });
        byId('error-ok').addEventListener('click', closeMessageBox);
        byId('play-again').addEventListener('click', () => location.reload());
    }

    function closeMessageBox() {
        if (!closeMessage)
            return;
        const close = closeMessage;
        closeMessage = null;
        byId('error-box').hidden = true;
        if (focusBeforeMessage && focusBeforeMessage.focus)
            focusBeforeMessage.focus();
        close();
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
                fontLoad = document.fonts.load(BOX_FONT).then((faces) => faces.length > 0, () => false);
                return true;
            case STEP_SET_FONT:
                if (byId('output'))
                    byId('output').classList.add('box-font');
                return true;
            }
            return false;
        },
        // Resolves to whether the font has loaded.
        fontLoaded: () => fontLoad,

        takeEvent() {
            const event = queue.shift();
            inputHadFocus = event ? event.inputHadFocus : null;
            if (!event)
                return PAGE_NONE;
            lastKeyCode = event.code;
            if (event.kind === PAGE_ENTER)
                enteredLine = event.line;
            return event.kind;
        },
        lastKeyCode: () => lastKeyCode,
        // How many events wait for the game: none once it has caught up
        // with the player (the tests wait for that).
        queued: () => queue.length,
        // Resolves after milliseconds, or when a key or the close box is
        // queued; a wait of -1 milliseconds ends only for those.
        waitForEvent(milliseconds) {
            announce();
            return new Promise((resolve) => {
                const timer = milliseconds < 0 ? null : setTimeout(() => {
                    wake = null;
                    resolve();
                }, milliseconds);
                wake = () => {
                    if (timer !== null)
                        clearTimeout(timer);
                    resolve();
                };
            });
        },
        destroyWindow() {
            byId('window').hidden = true;
        },

        inputHasFocus: () => (inputHadFocus !== null ? inputHadFocus : document.activeElement === byId('input')),
        focusInput() {
            const input = byId('input');
            if (!input)
                return false;
            input.focus();
            return document.activeElement === input;
        },
        // The box itself was emptied by the line's Enter.
        inputText: () => enteredLine,
        inputClear() {
            enteredLine = '';
        },

        boxSet: OutputBox.set,
        boxDropLines: OutputBox.dropLines,
        boxAppend: OutputBox.append,
        boxScroll: OutputBox.scroll,
        consoleWrite: PageConsole.write,
        stderrByte: PageConsole.stderrByte,
        consoleFlush() {
            news += PageConsole.flush();
        },

        clockMs() {
            if (typeof performance === 'undefined' || typeof performance.now !== 'function')
                return NaN;
            return performance.now();
        },

        // The report is composed in the Windows ANSI code page. Resolves
        // once the player has closed the box.
        messageBox(bytes) {
            announce();
            byId('error-text').textContent = new TextDecoder('windows-1252').decode(bytes);
            focusBeforeMessage = document.activeElement;
            byId('error-box').hidden = false;
            byId('error-ok').focus();
            return new Promise((resolve) => { closeMessage = resolve; });
        },

        // Resolves once Enter has answered the closing prompt.
        prompt() {
            phase = 'prompt';
            announce();
            return new Promise((resolve) => { answerPrompt = resolve; });
        },

        // The window stays, drawn as closed, and the page offers another
        // game.
        gameOver(exitCode) {
            phase = 'over';
            news += (news === '' ? '' : '\n') + byId('game-over-text').textContent;
            announce();
            byId('window').classList.add('closed');
            byId('input').disabled = true;
            byId('close').disabled = true;
            const over = byId('game-over');
            over.dataset.exitCode = String(exitCode);
            over.hidden = false;
            byId('play-again').focus();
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
