// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// The web page in headless Chromium, played as a player plays it.
//   node page_test.mjs CASE SITE_DIRECTORY LINE_MODE_PROGRAM OUTPUT_DIRECTORY
//   node page_test.mjs --list    names the cases, one a line (CMake makes each a test)
// Exit 0 passed, 1 failed, 77 skipped (the tools are missing; never under CI).
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import * as web from './browser.mjs';
import { serveSite } from '../../src/platform/web/serve.mjs';

const [caseName, site, lineModeProgram, outputDirectory] = process.argv.slice(2);

let failures = 0;
function check(ok, what, detail) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) {
        failures++;
        if (detail !== undefined)
            console.log(typeof detail === 'string' ? detail : JSON.stringify(detail, null, 1));
    }
    return ok;
}

// Shows where two texts part, with the control characters visible.
function firstDifference(expected, actual) {
    let i = 0;
    while (i < expected.length && expected[i] === actual[i])
        ++i;
    const show = (text) => JSON.stringify(text.slice(Math.max(0, i - 60), i + 60));
    return `they part at character ${i}:\n expected ${show(expected)}\n actual   ${show(actual)}`;
}

async function screenshot(page, name) {
    const file = path.join(outputDirectory, `${name}.png`);
    await page.screenshot({ path: file });
    console.log(`     screenshot ${file}`);
}

const byId = (page, id, body) => page.$eval(`#${id}`, body);
const activeId = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);

// Types a line key by key into whatever has the focus, presses Enter and
// waits until the game has echoed it.
async function enterLine(page, line) {
    const echoes = (text) => (text.match(/(^|\n)>/g) || []).length;
    const before = echoes(await web.consoleOut(page));
    await page.keyboard.type(line, { delay: 2 });
    await page.keyboard.press('Enter');
    await page.waitForFunction((count) => {
        const text = document.getElementById('console').textContent;
        return (text.match(/(^|\n)>/g) || []).length > count;
    }, { timeout: 10000 }, before);
}

// Counts the game's idle turns: each one reads the page's clock once.
async function countTurns(page) {
    await page.evaluate(() => {
        if (window.turnCounter)
            return;
        window.turnCounter = { turns: 0 };
        const clock = Karvosk.clockMs;
        Karvosk.clockMs = () => {
            window.turnCounter.turns++;
            return clock();
        };
    });
    return page.evaluate(() => window.turnCounter.turns);
}

// Times 15 health commands from their Enter key until the frame that shows
// the answer has been drawn; sorted, in milliseconds.
async function repaintTimes(page) {
    const times = [];
    for (let i = 0; i < 15; ++i) {
        await page.keyboard.type('health');
        await page.evaluate(() => {
            window.timing = {};
            document.addEventListener('keydown', (event) => {
                if (event.key === 'Enter')
                    window.timing.start = performance.now();
            }, { capture: true, once: true });
            const input = document.getElementById('input');
            const watch = () => {
                if (input.value !== '') {
                    requestAnimationFrame(watch);
                    return;
                }
                // The answer is in the box before this frame is drawn; a task
                // queued from the frame's callback runs once it is.
                setTimeout(() => { window.timing.end = performance.now(); });
            };
            requestAnimationFrame(watch);
        });
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => window.timing.end !== undefined, { timeout: 10000 });
        times.push(await page.evaluate(() => window.timing.end - window.timing.start));
    }
    return times.sort((a, b) => a - b);
}

const describeTimes = (times) =>
    `median ${times[7].toFixed(1)} ms, range ${times[0].toFixed(1)}-${times[14].toFixed(1)} ms`;

const cases = {
    // The Windows end-to-end script typed into the input box key by key,
    // Escape, then the closing prompt: the console carries exactly what line
    // mode writes to standard output for the same lines.
    async play(browser, url) {
        const requests = [];
        const page = await web.openGame(browser, url, { requests });
        check(await activeId(page) === 'input', 'the focus starts in the input box');
        const script = readFileSync(path.join(web.root, 'tests/windows/commands.txt'), 'utf8');
        const lines = script.split('\n').filter((line, i, all) => i < all.length - 1 || line !== '');
        for (const line of lines)
            await enterLine(page, line);
        await screenshot(page, 'played');
        await page.keyboard.press('Escape');
        await web.waitForPrompt(page);

        // Only Enter answers the prompt; the window is no longer serviced.
        await page.keyboard.type('look');
        await page.keyboard.press('Escape');
        await web.sleep(300);
        check(await web.gameOverCode(page) === null, 'keys other than Enter leave the prompt waiting');
        check(await byId(page, 'input', (input) => input.value) === '', 'the window takes no more typing');
        check(await byId(page, 'window', (frame) => !frame.hidden && frame.offsetWidth === 800),
              'the window stays drawn at the prompt');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.getElementById('game-over').hidden, { timeout: 10000 });
        check(await byId(page, 'play-again', (button) => button.textContent) === 'Play again',
              'the page says the game is over and offers another');

        const expected = web.withoutGoblins(web.lineMode(lineModeProgram, script));
        const { out, err } = await web.consoleStreams(page);
        const actual = web.withoutGoblins(out);
        check(actual === expected, `the console equals line mode's standard output (${lines.length} lines)`,
              firstDifference(expected, actual));
        check(err === '', 'nothing on standard error', err);
        check(page.problems.length === 0, 'no script errors in the page', page.problems);
        const outside = requests.filter((request) => request !== url && !request.startsWith('data:'));
        check(outside.length === 0, 'nothing fetched but the page', outside);
    },

    // The close box ends the game as closing the Windows window does: the
    // window goes, the prompt follows, the exit code is 0.
    async close(browser, url) {
        const page = await web.openGame(browser, url);
        await page.click('#close');
        await web.waitForPrompt(page);
        check(await byId(page, 'window', (frame) => frame.hidden), 'the close box destroys the window');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.getElementById('game-over').hidden, { timeout: 10000 });
        check(await web.gameOverCode(page) === '0', 'the exit code is 0', await web.gameOverCode(page));
        const expected = web.withoutGoblins(web.lineMode(lineModeProgram, ''));
        const actual = web.withoutGoblins(await web.consoleOut(page));
        check(actual === expected, 'the console equals line mode\'s for no lines', firstDifference(expected, actual));

        await page.click('#play-again');
        await page.waitForFunction(() => document.getElementById('console').textContent.includes('Obvious exits: none'),
                                   { timeout: 20000 });
        const again = await page.evaluate(() => ({
            console: document.getElementById('console').textContent,
            shown: !document.getElementById('window').hidden,
            over: !document.getElementById('game-over').hidden,
        }));
        check(again.shown && !again.over && !again.console.includes('Press Enter'),
              'Play again starts a fresh game', again);
    },

    // Part of the Windows window's behaviour that the script does not show:
    // the focus rule, Enter wherever the focus is, the empty line, quit.
    async focus(browser, url) {
        const page = await web.openGame(browser, url);
        await page.click('#output');
        check(await activeId(page) === 'output', 'a click puts the focus into the output box');
        await page.keyboard.press('x');
        await page.waitForFunction(() => document.activeElement.id === 'input', { timeout: 5000 });
        check(await byId(page, 'input', (input) => input.value) === '',
              'a key typed in the output box moves the focus back and is itself dropped');
        await page.keyboard.type('look');
        check(await byId(page, 'input', (input) => input.value) === 'look', 'the keys after it go to the input box');

        await page.click('#output');
        const before = await web.consoleOut(page);
        await page.keyboard.press('Enter');
        await page.waitForFunction((length) => document.getElementById('console').textContent.length > length,
                                   { timeout: 5000 }, before.length);
        const after = await web.consoleOut(page);
        check(after.slice(before.length).startsWith('>look\r\n[Whistling Wind Tavern, Alcove]\r\n'),
              'Enter with the output box focused takes the input box\'s line', after.slice(before.length));
        check(await byId(page, 'input', (input) => input.value) === '', 'the input box is cleared after the line');
        check(await activeId(page) === 'output', 'Enter leaves the focus where it was');

        await page.focus('#input');
        const turns = await countTurns(page);
        await page.keyboard.press('Enter');
        await page.keyboard.press('Enter');
        await page.waitForFunction((count) => window.turnCounter.turns > count + 5, { timeout: 5000 }, turns);
        await web.sleep(50);
        check(await web.consoleOut(page) === after, 'Enter on an empty input box writes nothing');

        // However many pieces a command writes, the box and the console are
        // changed once for it, the console by a text node added to it.
        await page.evaluate(() => {
            window.pageCalls = {};
            for (const name of ['boxAppend', 'boxScroll', 'boxSet']) {
                const call = Karvosk[name];
                Karvosk[name] = (...values) => {
                    window.pageCalls[name] = (window.pageCalls[name] || 0) + 1;
                    return call(...values);
                };
            }
            window.firstText = document.createTreeWalker(document.getElementById('console'), NodeFilter.SHOW_TEXT)
                .nextNode();
            window.textNodes = () => {
                let count = 0;
                const walker = document.createTreeWalker(document.getElementById('console'), NodeFilter.SHOW_TEXT);
                while (walker.nextNode())
                    ++count;
                return count;
            };
            window.textsBefore = window.textNodes();
        });
        await enterLine(page, 'health');
        await web.sleep(100);
        const updates = await page.evaluate(() => ({
            calls: window.pageCalls,
            added: window.textNodes() - window.textsBefore,
            kept: document.getElementById('console').contains(window.firstText) &&
                window.firstText.data.startsWith('[Whistling Wind Tavern, Alcove]'),
        }));
        check(updates.calls.boxAppend === 1 && updates.calls.boxScroll === 1 && !updates.calls.boxSet,
              'a health command changes the output box once', updates.calls);
        check(updates.added === 1 && updates.kept, 'and adds one text node to the console, keeping the others',
              updates);

        // The output box follows the text: its last line is in view.
        for (let i = 0; i < 3; ++i)
            await enterLine(page, 'health');
        const scroll = await byId(page, 'output', (box) => ({
            top: box.scrollTop, bottom: box.scrollHeight - box.clientHeight }));
        check(scroll.top > 0 && Math.abs(scroll.top - scroll.bottom) <= 1, 'the output box shows its end', scroll);
        await web.sleep(100);
        const consoleScroll = await byId(page, 'console', (element) => ({
            top: element.scrollTop, bottom: element.scrollHeight - element.clientHeight }));
        check(consoleScroll.top > 0 && Math.abs(consoleScroll.top - consoleScroll.bottom) <= 1,
              'so does the console', consoleScroll);

        await enterLine(page, 'quit');
        await web.waitForPrompt(page);
        const end = (await web.consoleOut(page)).slice(after.length);
        check(web.withoutGoblins(end).endsWith('>quit\r\n\r\n\nPress Enter to quit...'),
              'quit ends the game with an empty line, then the prompt', end.slice(-80));
    },

    // The window's make-up, by the boxes' rectangles and styles.
    async geometry(browser, url) {
        const page = await web.openGame(browser, url);
        const layout = await page.evaluate(() => {
            const rect = (element) => {
                const r = element.getBoundingClientRect();
                return { x: r.left, y: r.top, width: r.width, height: r.height };
            };
            const client = document.getElementById('client');
            const origin = client.getBoundingClientRect();
            const inClient = (element) => {
                const r = rect(element);
                return { x: r.x - origin.left - client.clientLeft, y: r.y - origin.top - client.clientTop,
                         width: r.width, height: r.height };
            };
            const output = document.getElementById('output'), input = document.getElementById('input');
            const outputStyle = getComputedStyle(output), inputStyle = getComputedStyle(input);
            const titlebar = document.getElementById('titlebar'), close = document.getElementById('close');
            const inside = (inner, outer) => inner.x >= outer.x && inner.y >= outer.y &&
                inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
            return {
                title: document.title,
                caption: document.getElementById('title').textContent,
                frame: rect(document.getElementById('window')),
                clientInFrame: inside(rect(client), rect(document.getElementById('window'))),
                closeInTitlebar: inside(rect(close), rect(titlebar)),
                output: inClient(output),
                input: inClient(input),
                outputTag: output.tagName, outputReadOnly: output.readOnly,
                outputBorder: outputStyle.borderTopWidth + ' ' + outputStyle.borderLeftWidth,
                outputOverflow: outputStyle.overflowX + ' ' + outputStyle.overflowY,
                outputScrollbar: output.offsetWidth - output.clientWidth,
                outputSizing: outputStyle.boxSizing,
                outputFont: outputStyle.fontFamily,
                fontLoaded: document.fonts.check('14px "Liberation Mono"'),
                inputTag: input.tagName + ' ' + input.type,
                inputBorder: ['Top', 'Right', 'Bottom', 'Left'].map((side) => inputStyle[`border${side}Width`]),
                inputSizing: inputStyle.boxSizing,
                inputFont: inputStyle.fontFamily,
            };
        });
        await screenshot(page, 'window');
        const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
        check(layout.title === 'Karvosk' && layout.caption === 'Karvosk', 'the page and its window are titled Karvosk',
              layout);
        check(layout.frame.width === 800 && layout.frame.height === 400, 'the window is 800x400', layout.frame);
        check(layout.clientInFrame && layout.closeInTitlebar, 'a title bar with a close box above the client area');
        check(same(layout.output, { x: 10, y: 10, width: 770, height: 310 }), 'the output box is 770x310 at 10,10',
              layout.output);
        check(same(layout.input, { x: 10, y: 330, width: 765, height: 18 }), 'the input box is 765x18 at 10,330',
              layout.input);
        check(layout.outputTag === 'TEXTAREA' && layout.outputReadOnly, 'the output box is a read-only textarea');
        check(layout.outputBorder === '0px 0px' && layout.outputOverflow === 'hidden scroll' &&
              layout.outputScrollbar > 0 && layout.outputSizing === 'border-box',
              'the output box has no border and a vertical scroll bar only', layout);
        check(/Liberation Mono/.test(layout.outputFont) && layout.fontLoaded,
              'the output box\'s font is Liberation Mono, loaded', layout.outputFont);
        check(layout.inputTag === 'INPUT text' && same(layout.inputBorder, ['1px', '1px', '1px', '1px']) &&
              layout.inputSizing === 'border-box' && !/Liberation/.test(layout.inputFont),
              'the input box is a one-line box with a 1-pixel border in the page\'s own font', layout);
    },

    // 100 columns are 700 pixels: measured with the output box's own font,
    // and seen in the box, where a 100-character line does not wrap and a
    // longer one does.
    async columns(browser, url) {
        const page = await web.openGame(browser, url);
        const widths = await page.evaluate(() => {
            const output = document.getElementById('output');
            const style = getComputedStyle(output);
            const probe = document.createElement('span');
            probe.style.font = style.font;
            probe.style.letterSpacing = style.letterSpacing;
            probe.style.whiteSpace = 'pre';
            probe.style.position = 'absolute';
            document.getElementById('client').appendChild(probe);
            const width = (text) => {
                probe.textContent = text;
                return probe.getBoundingClientRect().width;
            };
            const result = {
                digits: width('1234567890'.repeat(10)),
                letters: width('The quick brown fox jumps over the lazy dog. '.repeat(3).slice(0, 100)),
                wide: width('W'.repeat(100)),
            };
            probe.remove();
            const rows = (text) => {
                output.value = text;
                return Math.round(output.scrollHeight / parseFloat(style.lineHeight));
            };
            // Thirty lines, so that the text is taller than the box.
            result.rowsOf100 = rows(('M'.repeat(100) + '\n').repeat(30)) - 1;
            result.rowsOf110 = rows(('M'.repeat(110) + '\n').repeat(30)) - 1;
            return result;
        });
        for (const [what, width] of Object.entries({ digits: widths.digits, letters: widths.letters,
                                                     'wide letters': widths.wide }))
            check(Math.abs(width - 700) <= 10, `a 100-character line of ${what} is 700 +/- 10 pixels (${width})`);
        check(widths.rowsOf100 === 30 && widths.rowsOf110 === 60,
              'in the box a 100-character line stays on one line, 110 characters wrap', widths);
    },

    // The input box refuses a character that would not fit its width, and
    // what is typed reaches the game as UTF-8.
    async input(browser, url) {
        const page = await web.openGame(browser, url);
        await page.keyboard.type('W'.repeat(150), { delay: 0 });
        const fit = await byId(page, 'input', (input) => {
            const context = document.createElement('canvas').getContext('2d');
            context.font = getComputedStyle(input).font;
            const style = getComputedStyle(input);
            return {
                length: input.value.length,
                width: context.measureText(input.value).width,
                wider: context.measureText(input.value + 'W').width,
                room: input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
            };
        });
        check(fit.length > 20 && fit.length < 150 && fit.width <= fit.room && fit.wider > fit.room,
              'typing stops at the last character that fits the box', fit);
        await page.$eval('#input', (input) => { input.value = ''; });

        await enterLine(page, 'look Orvel ÄÖü €');
        const out = await web.consoleOut(page);
        check(out.includes('>look Orvel ÄÖü €\r\n'), 'the line reaches the game and the console as UTF-8',
              out.slice(-200));
        const box = await byId(page, 'output', (output) => output.value);
        check(box.includes('>look Orvel ÄÖü €\n'), 'the output box shows it as typed', box.slice(-200));
    },

    // win_error's report is a modal box captioned "Error" over the window:
    // the loop stands still until the player closes it. A disabled input
    // box is what makes moving the focus fail.
    async error_box(browser, url) {
        const page = await web.openGame(browser, url);
        await page.$eval('#input', (input) => { input.disabled = true; });
        await page.click('#output');
        await page.keyboard.press('x');
        await page.waitForFunction(() => !document.getElementById('error-box').hidden, { timeout: 5000 });
        const box = await page.evaluate(() => ({
            caption: document.getElementById('error-caption').textContent,
            text: document.getElementById('error-text').textContent,
            modal: document.getElementById('error-box').getAttribute('aria-modal'),
            covers: (() => {
                const r = document.getElementById('error-box').getBoundingClientRect();
                return r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight;
            })(),
            onTop: document.elementFromPoint(400, 200).closest('#error-box') !== null,
        }));
        await screenshot(page, 'error_box');
        check(box.caption === 'Error' && box.modal === 'true' && box.covers && box.onTop,
              'a modal box captioned "Error" covers the window', box);
        check(/^--Description--\nerror 2: Failed to set focus to the edit box\.\n\n--Microsoft® Description--\n.+\n\nFILE: src\/main\nLINE: \d+\n$/
                  .test(box.text),
              'it shows the report with the layer\'s text for the error', box.text);

        const turns = await countTurns(page);
        await web.sleep(400);
        check(await countTurns(page) === turns, 'the loop does not turn while the box is open');
        await page.click('#error-ok');
        await page.waitForFunction((count) => window.turnCounter.turns > count, { timeout: 5000 }, turns);
        check(await byId(page, 'error-box', (element) => element.hidden), 'OK closes the box and the loop goes on');
    },

    // error reports go to standard error, which the console shows in its own
    // spans, in order with standard output. A page without a working clock
    // makes the game report both timer failures at start-up.
    async stderr(browser, url) {
        const page = await web.openGame(browser, url, {
            beforeLoad: () => { performance.now = () => NaN; },
        });
        const report = (description, line) => '\n\n   ----------------------------------------\n   Error!\n' +
            `   Description:  ${description}\n   File:  src/main\n   Line:  ${line}\n` +
            '   ----------------------------------------\n\n';
        const nodes = await web.consoleRuns(page);
        const frequency = 'Failed to retrieve the frequency from the high resolution timer.  It may not be supported.';
        const value = 'Failed to retrieve a value from the high resolution timer.  It may not be supported.';
        const lines = [...nodes[0].text.matchAll(/Line: {2}(\d+)\n/g)].map((match) => match[1]);
        check(nodes[0].stderr && lines.length === 2 &&
              nodes[0].text === report(frequency, lines[0]) + report(value, lines[1]),
              'the start-up reports come first, framed, in a stderr span', nodes[0]);
        check(!nodes[1].stderr && nodes[1].text.startsWith('[Whistling Wind Tavern, Alcove]\r\n'),
              'the introduction follows them as standard output', nodes[1]);
        const { out } = await web.consoleStreams(page);
        check(out.startsWith(web.lineMode(lineModeProgram, '').replace(/Obvious exits: none\r\n[^]*$/, '')),
              'standard output is unchanged by the reports');
    },

    // The page holds everything it needs: opened from disk it plays.
    async from_disk(browser) {
        const file = pathToFileURL(path.join(site, 'index.html')).href;
        const requests = [];
        const page = await web.openGame(browser, file, { requests });
        await enterLine(page, 'health');
        check((await web.consoleOut(page)).includes('You are full of energy.'), 'index.html plays from disk');
        check(await page.evaluate(() => document.fonts.check('14px "Liberation Mono"')),
              'with its font, from the page itself');
        // The game and the font come out of the page itself, as data: URLs.
        const outside = requests.filter((request) => request !== file && !request.startsWith('data:'));
        check(requests[0] === file && outside.length === 0, 'and fetches nothing but itself', outside);
    },

    // With the box at its cap a health command still repaints within 50 ms
    // of its Enter (median of 15).
    async timing(browser, url) {
        const page = await web.openGame(browser, url);
        console.log(`     health, the box nearly empty: ${describeTimes(await repaintTimes(page))}`);
        // Filled as fast as the game takes lines; the console has everything
        // the box was given, so once it holds more than the cap, so does the box.
        const filled = await page.evaluate(async (cap) => {
            const input = document.getElementById('input');
            const console_ = document.getElementById('console');
            const enter = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
            const done = () => new Promise((resolve) => {
                const poll = () => (input.value === '' ? resolve() : setTimeout(poll, 0));
                poll();
            });
            let commands = 0;
            while (console_.textContent.length < cap + 20000) {
                for (let i = 0; i < 50; ++i) {
                    input.value = 'health';
                    enter();
                    await done();
                    ++commands;
                }
            }
            return commands;
        }, 262143);
        // Scrolled to its top, the box shows the whole of its capped text.
        const scrollback = await page.evaluate(async () => {
            const output = document.getElementById('output');
            for (let length = -1; length !== output.textLength;) {
                length = output.textLength;
                output.scrollTop = 0;
                await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
            }
            return { length: output.textLength, start: output.value.slice(0, 40) };
        });
        check(scrollback.length > 250000 && scrollback.length <= 262143 && !scrollback.start.startsWith('[Whistling'),
              `after ${filled} commands the box is at its cap, and all of it can be scrolled back to`, scrollback);
        await enterLine(page, 'health');

        const atCap = await repaintTimes(page);
        console.log(`     health at the cap, Enter to repaint: ${describeTimes(atCap)}`);
        check(atCap[7] < 50, 'a health command repaints within 50 ms at the cap (median of 15)');
        await screenshot(page, 'at_cap');
    },

    // Idle, the game neither keeps a core busy nor turns faster than about
    // 100 times a second.
    async idle(browser, url) {
        const page = await web.openGame(browser, url);
        const startTurns = await countTurns(page);
        await web.sleep(2000);
        const rate = ((await countTurns(page)) - startTurns) / 2;
        check(rate >= 10 && rate <= 110, `idle, the loop turns, at most about 100 times a second (${rate})`);

        const seconds = Number(process.env.KARVOSK_IDLE_SECONDS || 60);
        const browserPid = browser.process().pid;
        const before = new Map(web.processTree(browserPid).map((pid) => [pid, web.cpuSeconds([pid])]));
        await web.sleep(seconds * 1000);
        let used = 0;
        for (const pid of web.processTree(browserPid))
            used += web.cpuSeconds([pid]) - (before.get(pid) || 0);
        console.log(`     ${seconds} idle seconds cost ${used.toFixed(2)} s of processor time in all of Chromium`);
        check(used < seconds / 20, `under ${(seconds / 20).toFixed(1)} s of processor time`);
        // Goblins come on the page's clock while nobody types: one roll in
        // five seconds, three in four of them good, three goblins at most.
        if (seconds >= 30) {
            const goblins = ((await web.consoleOut(page)).match(/wanders into the room/g) || []).length;
            check(goblins >= 1 && goblins <= 3, `goblins wander in meanwhile (${goblins})`);
        }
    },
};

if (caseName === '--list') {
    console.log(Object.keys(cases).join('\n'));
    process.exit(0);
}
const run = cases[caseName];
if (!run || !outputDirectory) {
    console.error('usage: node page_test.mjs CASE SITE_DIRECTORY LINE_MODE_PROGRAM OUTPUT_DIRECTORY');
    console.error(`the cases: ${Object.keys(cases).join(' ')}`);
    process.exit(2);
}
mkdirSync(outputDirectory, { recursive: true });
const puppeteer = await web.loadPuppeteer();
const { server, url } = await serveSite(site);
let browser;
try {
    browser = await web.launch(puppeteer);
} catch (error) {
    server.close();
    web.skipOrFail(`chromium does not start: ${error.message.split('\n')[0]}`);
}
try {
    await run(browser, url);
} catch (error) {
    check(false, `the case ran to its end`, error.stack);
} finally {
    await browser.close();
    server.close();
}
process.exit(failures > 0 ? 1 : 0);
