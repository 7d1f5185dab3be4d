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

    function queueEvent(kind, code) {
        queue.push({ kind: kind, code: code });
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

    function appendConsole(err, chunks) {
        const decoder = err ? errDecoder : outDecoder;
        let text = '';
        for (const chunk of chunks)
            text += decoder.decode(chunk, { stream: true });
        if (!text)
            return;
        const console_ = byId('console');
        const atEnd = console_.scrollTop + console_.clientHeight >= console_.scrollHeight - 2;
        if (err) {
            const span = document.createElement('span');
            span.className = 'stderr';
            span.appendChild(document.createTextNode(text));
            console_.appendChild(span);
        } else {
            console_.appendChild(document.createTextNode(text));
        }
        if (atEnd)
            console_.scrollTop = console_.scrollHeight;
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
            byId('output').value = boxDecoder.decode(bytes, { stream: true });
        },
        boxDropLines(lines) {
            const box = byId('output');
            const text = box.value;
            let end = -1;
            for (let i = 0; i < lines && (end = text.indexOf('\n', end + 1)) >= 0; ++i) {}
            box.setRangeText('', 0, end + 1, 'preserve');
        },
        boxAppend(bytes) {
            const box = byId('output');
            const end = box.textLength;
            box.setRangeText(boxDecoder.decode(bytes, { stream: true }), end, end, 'preserve');
        },
        // As far down from the first line as asked; the box stops at its end.
        boxScroll(lines) {
            const box = byId('output');
            box.scrollTop = lines * parseFloat(getComputedStyle(box).lineHeight);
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

var Module = {
    // The game writes its failure reports to standard error.
    stderr: (byte) => Karvosk.stderrByte(byte),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
};

Karvosk.start();
