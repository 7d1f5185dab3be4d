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

// Types a line key by key into whatever has the focus and presses Enter;
// enterLine then waits until the game has taken it.
async function typeLine(page, line) {
    await page.keyboard.type(line, { delay: 2 });
    await page.keyboard.press('Enter');
}
async function enterLine(page, line) {
    await typeLine(page, line);
    await web.settled(page);
}

// The game's turns so far, from the page's turn log; those that took a key
// or the close box.
const turnCount = (page) => page.evaluate(() => window.turnLog.turns.length);
const keysTaken = (page) => page.evaluate((none) => window.turnLog.turns.filter((turn) => turn.kind !== none).length,
                                          web.constants.PAGE_NONE);

// Times health commands from their Enter key until the frame that shows
// the answer has been drawn; sorted, in milliseconds. The game has answered
// once its turn log holds the Enter taken: the turn writes the answer into
// the page before the browser gets its thread back. Each Enter is sent just
// after a frame, as the game's own page settles there, so that every page
// timed meets its next frame as far away; frames, when given, gets how many
// frames began after the key before the one that showed the answer (0: the
// first).
async function repaintTimes(page, count = 15, frames = []) {
    const times = [];
    for (let i = 0; i < count; ++i) {
        await page.keyboard.type('health');
        await web.settled(page);
        await web.nextFrame(page);
        await page.evaluate((enter) => {
            window.timing = {};
            // From the key's own time stamp, so that whatever the page's
            // listeners do for it counts.
            window.addEventListener('keydown', (event) => {
                if (event.key === 'Enter')
                    window.timing.start = event.timeStamp;
            }, { capture: true, once: true });
            const answered = () => {
                const turns = window.turnLog.turns;
                for (let k = turns.length - 1; k >= 0 && turns[k].at >= window.timing.start; --k) {
                    if (turns[k].kind === enter)
                        return true;
                }
                return false;
            };
            window.timing.frames = 0;
            const watch = () => {
                if (window.timing.start === undefined || !answered()) {
                    if (window.timing.start !== undefined)
                        ++window.timing.frames;
                    requestAnimationFrame(watch);
                    return;
                }
                // The answer is in the page before this frame is drawn; a
                // task queued from the frame's callback runs once it is.
                setTimeout(() => { window.timing.end = performance.now(); });
            };
            requestAnimationFrame(watch);
        }, web.constants.PAGE_ENTER);
        // Released once the answer is shown, as a person's key is: a key
        // let go at once races the frame in the browser's queue.
        await page.keyboard.down('Enter');
        await page.waitForFunction(() => window.timing.end !== undefined, { timeout: 10000 });
        await page.keyboard.up('Enter');
        const timing = await page.evaluate(() => window.timing);
        times.push(timing.end - timing.start);
        frames.push(timing.frames);
    }
    return times.sort((a, b) => a - b);
}

const median = (times) => times[Math.floor(times.length / 2)];
// The live region as the accessibility tree has it: its role, name and
// politeness, and its text.
async function liveRegion(page) {
    const node = await page.accessibility.snapshot({ root: await page.$('#news'), interestingOnly: false });
    const texts = (node.children || []).filter((child) => child.role === 'StaticText').map((child) => child.name);
    return { role: node.role, name: node.name, live: node.live, text: texts.join('') };
}

const describeTimes = (times) => `median ${median(times).toFixed(1)} ms, ` +
    `range ${times[0].toFixed(1)}-${times[times.length - 1].toFixed(1)} ms`;

// What a trace of health commands shows of each Enter key (a keydown whose
// default the page prevented, so that no keypress follows it) on the page's
// main thread: the layouts forced while the key was dispatched, where its
// listeners and the game's turn (in their microtasks) run; the layouts from
// the key to the frame that shows its answer; and the time the thread was
// busy from the key to the end of that frame.
function entersInTrace(trace) {
    // The trace holds every page's renderer: the one that took the keys.
    const events = trace.traceEvents.filter((event) => event.ph === 'X');
    const thread = events.find((event) => event.name === 'EventDispatch' && event.args.data.type === 'keydown');
    const main = events.filter((event) => event.pid === thread.pid && event.tid === thread.tid)
        .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const inside = (outer, event) => event.ts >= outer.ts && event.ts < outer.ts + outer.dur && event !== outer;
    const tasks = main.filter((event) => event.name === 'ThreadControllerImpl::RunTask');
    const isLayout = (event) => event.name === 'Layout' || event.name === 'UpdateLayoutTree';
    const script = (event) => event.name === 'EventDispatch' || event.name === 'FunctionCall' ||
        event.name === 'v8.callFunction';
    const enters = [];
    tasks.forEach((task, k) => {
        const types = main.filter((event) => event.name === 'EventDispatch' && inside(task, event))
            .map((event) => event.args.data.type);
        if (!types.includes('keydown') || types.includes('keypress'))
            return;
        const scripts = main.filter((event) => script(event) && inside(task, event));
        const forced = main.filter((event) => isLayout(event) && scripts.some((call) => inside(call, event)));
        let last = k;
        while (last < tasks.length && !main.some((event) => event.name === 'Paint' && inside(tasks[last], event)))
            ++last;
        if (last === tasks.length)
            return;
        const until = tasks[last].ts + tasks[last].dur;
        enters.push({
            forced: forced.length,
            layouts: main.filter((event) => event.name === 'Layout' && event.ts >= task.ts && event.ts < until).length,
            busy: tasks.slice(k, last + 1).reduce((sum, each) => sum + each.dur, 0) / 1000,
        });
    });
    return enters;
}

// Health commands timed as repaintTimes does, traced.
async function tracedEnters(page, count) {
    await page.tracing.start({ categories: ['devtools.timeline', 'toplevel'] });
    const frames = [];
    const times = await repaintTimes(page, count, frames);
    const enters = entersInTrace(JSON.parse(new TextDecoder().decode(await page.tracing.stop())));
    return { times, enters, frames };
}

// The game's page and the append-only page at the same fill, each measured
// by measure (which gives times, and may give frames and enters) in three
// rounds of five, taken in turns so that both meet the same load.
async function inTurns(gamePage, floorPage, measure) {
    const game = { times: [], enters: [], frames: [] }, floor = { times: [], enters: [], frames: [] };
    for (let round = 0; round < 3; ++round) {
        for (const [which, into] of [[gamePage, game], [floorPage, floor]]) {
            await which.bringToFront();
            const measured = await measure(which);
            for (const key of Object.keys(into))
                into[key].push(...(measured[key] || []));
        }
    }
    return { game, floor };
}

// The floor the page's repaint is held to: a page with the game page's
// markup, style and text as they are now, whose one script appends a health
// command's answer to the box and to the console at each Enter, and scrolls
// both to their ends in the frame that shows it, so that the page is laid
// out once.
async function appendOnlyPage(browser, gamePage) {
    const state = await gamePage.evaluate(() => {
        const copy = document.documentElement.cloneNode(true);
        for (const script of copy.querySelectorAll('script'))
            script.remove();
        const consoleText = document.getElementById('console').textContent;
        const answer = consoleText.slice(consoleText.lastIndexOf('>health\r\n'));
        return {
            html: `<!doctype html>${copy.outerHTML}`,
            box: document.getElementById('output').value,
            boxText: answer.replace(/\r\n/g, '\n'),
            consoleText: answer,
        };
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1600, height: 900 });
    await page.setContent(state.html, { waitUntil: 'load' });
    await page.evaluate(async ({ box, boxText, consoleText, enter }) => {
        await document.fonts.ready;
        const output = document.getElementById('output');
        const console_ = document.getElementById('console');
        const input = document.getElementById('input');
        output.value = box;
        output.scrollTop = output.scrollHeight;
        console_.scrollTop = console_.scrollHeight;
        input.focus();
        // The turn log the measurements read: always waiting, and each
        // Enter answered at once.
        window.turnLog = { turns: [], waits: [{ from: 0, to: null }] };
        window.Karvosk = { queued: () => 0 };
        document.addEventListener('keydown', (event) => {
            if (event.key !== 'Enter')
                return;
            window.turnLog.turns.push({ at: performance.now(), kind: enter });
            event.preventDefault();
            const end = output.value.length;
            output.setRangeText(boxText, end, end);
            console_.lastElementChild.appendChild(document.createTextNode(consoleText));
            input.value = '';
            requestAnimationFrame(() => {
                output.scrollTop = output.scrollHeight;
                console_.scrollTop = console_.scrollHeight;
            });
        }, true);
    }, { ...state, enter: web.constants.PAGE_ENTER });
    return page;
}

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

    // Each way to end the game shows the closing prompt at once, within
    // 100 ms of its key or click: Escape, quit, and the close box, clicked
    // or pressed from the keyboard (then the window goes, and the exit code
    // is 0).
    async ending(browser, url) {
        const ways = [
            ['Escape', false, (page) => page.keyboard.press('Escape')],
            ['quit', false, (page) => typeLine(page, 'quit')],
            ['a click on the close box', true, (page) => page.click('#close')],
            ['Space on the focused close box', true, async (page) => {
                await page.focus('#close');
                await page.keyboard.press(' ');
            }],
        ];
        for (const [name, closes, end] of ways) {
            const page = await web.openGame(browser, url);
            await page.evaluate(() => {
                window.ending = {};
                for (const type of ['keydown', 'click']) {
                    window.addEventListener(type, (event) => {
                        if (event.key === 'Escape' || event.key === 'Enter' || event.key === ' ' || type === 'click')
                            window.ending.from = event.timeStamp;
                    }, true);
                }
                const console_ = document.getElementById('console');
                new MutationObserver(() => {
                    if (window.ending.to === undefined && console_.textContent.endsWith('\nPress Enter to quit...'))
                        window.ending.to = performance.now();
                }).observe(console_, { childList: true, subtree: true, characterData: true });
            });
            await end(page);
            await web.waitForPrompt(page);
            const { from, to } = await page.evaluate(() => window.ending);
            const hidden = await byId(page, 'window', (frame) => frame.hidden);
            const region = await liveRegion(page);
            check(to - from <= 100 && hidden === closes && region.text.endsWith('\nPress Enter to quit...'),
                  `${name} shows the closing prompt within 100 ms (${(to - from).toFixed(1)} ms)` +
                  `${closes ? ', the window gone' : ''}, and the live region holds it`, region);
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => !document.getElementById('game-over').hidden, { timeout: 10000 });
            if (closes)
                check(await web.gameOverCode(page) === '0', '  and the exit code is 0');
            await page.close();
        }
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
        // A goblin may come meanwhile.
        await page.waitForFunction((length) => document.getElementById('console').textContent.slice(length)
            .includes('not wanting to be seen.'), { timeout: 5000 }, before.length);
        const after = await web.consoleOut(page);
        check(web.withoutGoblins(after.slice(before.length)).startsWith('>look\r\n[Whistling Wind Tavern, Alcove]\r\n'),
              'Enter with the output box focused takes the input box\'s line', after.slice(before.length));
        check(await byId(page, 'input', (input) => input.value) === '', 'the input box is cleared after the line');
        check(await activeId(page) === 'output', 'Enter leaves the focus where it was');

        await page.focus('#input');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Enter');
        await web.settled(page);
        check(web.withoutGoblins(await web.consoleOut(page)) === web.withoutGoblins(after),
              'Enter on an empty input box writes nothing');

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

        // The output box follows the text: its last line is in view once
        // the frame that shows the answer is drawn.
        for (let i = 0; i < 3; ++i)
            await enterLine(page, 'health');
        await web.nextFrame(page);
        const scroll = await byId(page, 'output', (box) => ({
            top: box.scrollTop, bottom: box.scrollHeight - box.clientHeight }));
        check(scroll.top > 0 && Math.abs(scroll.top - scroll.bottom) <= 1, 'the output box shows its end', scroll);
        await web.sleep(100);
        const consoleScroll = await byId(page, 'console', (element) => ({
            top: element.scrollTop, bottom: element.scrollHeight - element.clientHeight }));
        check(consoleScroll.top > 0 && Math.abs(consoleScroll.top - consoleScroll.bottom) <= 1,
              'so does the console', consoleScroll);

        // The window's Tab never leaves the input box: where Tab or
        // Shift+Tab took the focus from it, a character typed brings the
        // focus back and goes into the input box, the first one too. After
        // a click the first is lost, as in the window.
        const ways = [
            ['Tab', 'Tab', 'console', '>health\r\nYou are slightly battered.\r\n'],
            ['Shift+Tab', 'Shift', 'output', '>health\r\nYou are slightly battered.\r\n'],
            ['Shift+Tab twice, to the close box', 'Shift', 'close', '>health\r\nYou are slightly battered.\r\n'],
            ['a click on the output box', null, 'output', '>ealth\r\nWhat?\r\n'],
        ];
        for (const [name, key, to, answer] of ways) {
            await page.focus('#input');
            if (key === 'Tab') {
                await page.keyboard.press('Tab');
            } else if (key === 'Shift') {
                await page.keyboard.down('Shift');
                await page.keyboard.press('Tab');
                if (to === 'close')
                    await page.keyboard.press('Tab');
                await page.keyboard.up('Shift');
            } else {
                await page.click('#output');
            }
            const reached = await activeId(page);
            const before = web.withoutGoblins(await web.consoleOut(page));
            await enterLine(page, 'health');
            const written = web.withoutGoblins(await web.consoleOut(page)).slice(before.length);
            check(reached === to && written.startsWith(answer) && await activeId(page) === 'input',
                  `${name}, then health and Enter: ${JSON.stringify(answer.split('\r\n')[0])}`, { reached, written });
        }

        await typeLine(page, 'quit');
        await web.waitForPrompt(page);
        const end = (await web.consoleOut(page)).slice(after.length);
        check(web.withoutGoblins(end).endsWith('>quit\r\n\r\n\nPress Enter to quit...'),
              'quit ends the game with an empty line, then the prompt', end.slice(-80));
    },

    // Each Enter takes exactly what was typed before it, however fast the
    // keys come: 5,000 commands typed with no delay between keys come back
    // as line mode answers the same lines.
    async fast_typing(browser, url) {
        const page = await web.openGame(browser, url);
        // Mostly short, so that the keys are few: each costs the browser a
        // few milliseconds to deliver.
        const words = ['i', 'e', 'hea', 's', 'si', 'st', 'h', 'r', 'x', 'w boots', 'l boots'];
        const lines = Array.from({ length: 5000 }, (_, i) => words[i % words.length]);
        const typed = lines.map((line) => `${line}\n`).join('');
        const started = Date.now();
        await page.keyboard.type(typed, { delay: 0 });
        await web.settled(page);
        const seconds = (Date.now() - started) / 1000;
        // Line mode closes the window at the end of its input; the page has
        // not been closed.
        const expected = web.withoutGoblins(web.lineMode(lineModeProgram, typed)).replace(/\nPress Enter to quit\.\.\.$/, '');
        const actual = web.withoutGoblins(await web.writtenOut(page));
        const echoes = (actual.match(/^>.*\r$/gm) || []).length;
        check(actual === expected, `${lines.length} commands typed in ${seconds.toFixed(1)} s come back exact ` +
              `(${echoes} echoes)`, firstDifference(expected, actual));
    },

    // An input method's keys are its own: the Enter that commits a
    // composition enters no line, and the committed text is the line the
    // next Enter takes. The composition comes through the browser's
    // debugging protocol, as an input method's would; the committing Enter
    // as browsers report it, composing, and as key code 229.
    async ime(browser, url) {
        const page = await web.openGame(browser, url);
        const cdp = await page.createCDPSession();
        const commits = [
            ['an Enter marked as composing', { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 }],
            ['the key code 229', { key: 'Process', code: 'Enter', windowsVirtualKeyCode: 229 }],
        ];
        for (const [name, key] of commits) {
            const before = web.withoutGoblins(await web.consoleOut(page));
            await page.keyboard.type('look ');
            await cdp.send('Input.imeSetComposition', { text: 'にほん', selectionStart: 3, selectionEnd: 3 });
            await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
            await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
            await cdp.send('Input.insertText', { text: '日本' });
            await web.settled(page);
            const composed = {
                input: await byId(page, 'input', (input) => input.value),
                written: web.withoutGoblins(await web.consoleOut(page)).slice(before.length),
            };
            check(composed.input === 'look 日本' && composed.written === '',
                  `${name} commits the composition and enters nothing`, composed);
            await page.keyboard.press('Enter');
            await web.settled(page);
            const written = web.withoutGoblins(await web.consoleOut(page)).slice(before.length);
            check(written.startsWith('>look 日本\r\n') && await byId(page, 'input', (input) => input.value) === '',
                  'the next Enter takes the committed line', written);
        }
    },

    // The console keeps its newest lines, as a console's scrollback does:
    // at least 5000, and not a whole block more; a line at its top says how
    // many older lines were cut there, and what it keeps is the end of what
    // the game wrote, from a line start.
    async console_cut(browser, url) {
        const page = await web.openGame(browser, url);
        // The lines kept, and those of the first block, after each cut.
        const cuts = await page.evaluate(async () => {
            const input = document.getElementById('input');
            const console_ = document.getElementById('console');
            const log = window.turnLog;
            const settled = () => new Promise((resolve) => {
                const poll = () => (log.waits[log.waits.length - 1].to === null && window.Karvosk.queued() === 0
                    ? resolve() : setTimeout(poll, 0));
                poll();
            });
            const lines = (element) => element.textContent.split('\n').length - 1;
            const cuts = [];
            let mark = '';
            for (let i = 0; i < 1100; ++i) {
                input.value = 'health';
                document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
                await settled();
                const cut = console_.querySelector('.cut');
                if (cut && cut.textContent !== mark) {
                    mark = cut.textContent;
                    const blocks = [...console_.querySelectorAll('.block')];
                    cuts.push({ kept: blocks.reduce((sum, block) => sum + lines(block), 0), first: lines(blocks[0]) });
                }
            }
            return cuts;
        });
        check(cuts.length > 1 && cuts.every((cut) => cut.kept >= 5000 && cut.kept - cut.first < 5000),
              `after each of ${cuts.length} cuts it keeps 5000 lines and less than a block more`, cuts);
        await web.nextFrame(page);
        const shown = await page.evaluate(() => {
            const console_ = document.getElementById('console');
            const lines = (text) => text.split('\n').length - 1;
            const blocks = [...console_.querySelectorAll('.block')];
            return {
                marks: [...console_.querySelectorAll('.cut')].map((mark) => mark.textContent),
                markFirst: console_.firstElementChild.className === 'cut',
                kept: lines(blocks.map((block) => block.textContent).join('')),
                firstBlock: lines(blocks[0].textContent),
                stuck: Math.abs(console_.scrollTop - (console_.scrollHeight - console_.clientHeight)) <= 1,
            };
        });
        const written = await web.writtenOut(page);
        const kept = await web.consoleOut(page);
        const total = written.split('\n').length - 1;
        check(shown.kept >= 5000 && shown.kept - shown.firstBlock < 5000,
              `the console keeps its newest 5000 lines and less than a block more (${shown.kept} of ${total})`, shown);
        check(shown.marks.length === 1 && shown.markFirst && shown.marks[0] === `(${total - shown.kept} older lines cut here)`,
              'one line at its top says how many older lines were cut', shown.marks);
        check(written.endsWith(kept) && written[written.length - kept.length - 1] === '\n',
              'what it keeps is the end of what the game wrote, from a line start');
        check(shown.stuck, 'and it still shows its end');
    },

    // Played by keyboard alone: the game; the output box read back with
    // its caret keys and a line of it copied, none of those keys reaching
    // the game; Tab between the boxes and on to the console and the close
    // box, each with its focus ring; and at the end the window drawn as
    // closed with the focus on Play again, which starts another game.
    async keyboard(browser, url) {
        await browser.defaultBrowserContext().overridePermissions(url, ['clipboard-read', 'clipboard-write']);
        const page = await web.openGame(browser, url);
        for (const line of ['health', 'inventory', 'equipment', 'look boots', 'health', 'health'])
            await enterLine(page, line);
        const chord = async (modifier, key) => {
            await page.keyboard.down(modifier);
            await page.keyboard.press(key);
            await page.keyboard.up(modifier);
        };
        const ring = (id) => page.$eval(`#${id}`, (element) => getComputedStyle(element).outlineStyle);

        await chord('Shift', 'Tab');
        check(await activeId(page) === 'output' && await ring('output') === 'dotted',
              'Shift+Tab moves the focus to the output box, which draws a dotted focus ring');
        await screenshot(page, 'focus_output');
        const box = () => page.$eval('#output', (output) => {
            const caret = output.selectionDirection === 'backward' ? output.selectionStart : output.selectionEnd;
            return {
                caret, start: output.selectionStart, end: output.selectionEnd, top: output.scrollTop,
                bottom: output.scrollHeight - output.clientHeight, length: output.textLength,
                row: output.value.slice(0, caret).split('\n').length - 1,
                selected: output.value.slice(output.selectionStart, output.selectionEnd),
                text: output.value,
            };
        });
        const atEnd = await box();
        check(atEnd.caret === atEnd.length && atEnd.top === atEnd.bottom && atEnd.top > 0,
              'its caret is at the end, in view, where the box was following the text', atEnd);

        // Read back from the top, row by row and page by page.
        const taken = await keysTaken(page);
        await chord('Control', 'Home');
        const top = await box();
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('ArrowDown');
        const down = await box();
        await page.keyboard.press('PageDown');
        const paged = await box();
        await page.keyboard.press('End');
        const end = await box();
        check(top.caret === 0 && top.top === 0 && down.row === 2 && down.caret === down.text.indexOf('\n',
            down.text.indexOf('\n') + 1) + 1 && paged.row > 2 + 15 && paged.top > 0 &&
              end.caret === end.text.indexOf('\n', paged.caret),
              'Ctrl+Home, the arrows, Page Down and End move the caret through the text, and the view with it',
              { top: top.caret, down: down.row, paged: [paged.row, paged.top], end: end.caret });

        // Up and Down keep the column of the move before them, within a
        // shorter line; a move to the left or right starts a new column;
        // Left with a selection goes to its start, whichever end the caret
        // is at.
        const rows = (await box()).text.split('\n');
        const longer = rows.findIndex((line, k) => k + 2 < rows.length && line.length > rows[k + 1].length &&
            rows[k + 1].length >= 2 && rows[k + 2].length >= rows[k + 1].length);
        const rowStart = (k) => rows.slice(0, k).reduce((sum, line) => sum + line.length + 1, 0);
        await chord('Control', 'Home');
        for (let i = 0; i < longer; ++i)
            await page.keyboard.press('ArrowDown');
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowDown');
        const clamped = (await box()).caret;
        await page.keyboard.press('ArrowLeft');
        await page.keyboard.press('ArrowDown');
        const column = (await box()).caret;
        const moves = { clamped, column, expected: [rowStart(longer + 1) + rows[longer + 1].length,
                                                    rowStart(longer + 2) + rows[longer + 1].length - 1] };
        check(clamped === moves.expected[0] && column === moves.expected[1],
              'End, then Down onto a shorter line, puts the caret at its end; Left, then Down keeps the new column',
              moves);
        const collapsed = [];
        for (const shift of ['ArrowRight', 'ArrowLeft']) {
            const from = (await box()).caret;
            await page.keyboard.down('Shift');
            for (let i = 0; i < 3; ++i)
                await page.keyboard.press(shift);
            await page.keyboard.up('Shift');
            const selected = await box();
            await page.keyboard.press('ArrowLeft');
            const after = await box();
            collapsed.push({ shift, from, selected: [selected.start, selected.end], after: [after.start, after.end] });
        }
        check(collapsed.every((each) => each.selected[1] - each.selected[0] === 3 &&
                              each.after[0] === each.selected[0] && each.after[1] === each.selected[0]),
              'Left with a selection made to the right or the left puts the caret at its start', collapsed);

        // A line selected and copied: the first "You are full of energy.".
        const text = (await box()).text;
        const row = text.slice(0, text.indexOf('You are full of energy.')).split('\n').length - 1;
        await chord('Control', 'Home');
        for (let i = 0; i < row; ++i)
            await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Home');
        await chord('Shift', 'End');
        const selected = (await box()).selected;
        await chord('Control', 'KeyC');
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        check(selected === 'You are full of energy.' && copied === selected,
              'Home, Shift+End and Ctrl+C select and copy a line of it', { selected, copied });
        await chord('Control', 'KeyA');
        const all = await box();
        check(all.start === 0 && all.end === all.length, 'Ctrl+A selects all the box holds');
        check(await activeId(page) === 'output' && await keysTaken(page) === taken &&
              await byId(page, 'input', (input) => input.value) === '',
              'none of those keys reached the game: the focus stayed, the game took no key');

        // Tab on: the input box, then the console, which its keys scroll.
        await page.keyboard.press('Tab');
        check(await activeId(page) === 'input', 'Tab moves the focus back to the input box');
        await enterLine(page, 'inventory');
        await page.keyboard.press('Tab');
        check(await activeId(page) === 'console' && await ring('console') === 'dotted',
              'Tab moves on to the console, with its focus ring');
        const before = await byId(page, 'console', (element) => element.scrollTop);
        await page.keyboard.press('PageUp');
        await page.waitForFunction((was) => document.getElementById('console').scrollTop < was, { timeout: 5000 },
                                   before);
        check(await activeId(page) === 'console', 'Page Up scrolls the console and the focus stays');
        await screenshot(page, 'focus_console');

        // Back to the close box, the first of the window's controls.
        for (let i = 0; i < 3; ++i)
            await chord('Shift', 'Tab');
        check(await activeId(page) === 'close' && await ring('close') === 'dotted',
              'Shift+Tab reaches the close box, with its focus ring');
        await screenshot(page, 'focus_close');
        for (let i = 0; i < 3; ++i)
            await page.keyboard.press('Tab');
        check(await activeId(page) === 'console', 'and Tab goes from there through the boxes to the console');

        // The end: Escape, the prompt, Enter.
        await page.keyboard.press('Escape');
        await web.waitForPrompt(page);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.activeElement.id === 'play-again', { timeout: 10000 });
        const closed = await page.evaluate(() => ({
            closed: document.getElementById('window').classList.contains('closed'),
            shown: !document.getElementById('window').hidden,
            input: document.getElementById('input').disabled,
            close: document.getElementById('close').disabled,
            caption: getComputedStyle(document.getElementById('titlebar')).backgroundImage,
        }));
        check(closed.closed && closed.shown && closed.input && closed.close && /128, 128|89, 89/.test(closed.caption) &&
              await ring('play-again') === 'dotted',
              'the window is drawn as closed, and the focus is on Play again, with its ring', closed);
        await screenshot(page, 'focus_play_again');
        // The box can still be read: back past the console to it.
        await chord('Shift', 'Tab');
        await chord('Shift', 'Tab');
        await chord('Control', 'Home');
        const after = await box();
        check(await activeId(page) === 'output' && after.caret === 0 && after.top === 0,
              'after the game the output box is still read by its keys', after.caret);
        await page.keyboard.press('Tab');
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('console').textContent.includes('Obvious exits: none'),
                                   { timeout: 20000 });
        check(await activeId(page) === 'input', 'Enter on it starts another game, the focus in the input box');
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
    // what is typed reaches the game as UTF-8. A paste goes in as into the
    // window's one-line edit box: its first line, as much as fits, and the
    // paste enters nothing itself.
    async input(browser, url) {
        await browser.defaultBrowserContext().overridePermissions(url, ['clipboard-read', 'clipboard-write',
                                                                           'clipboard-sanitized-write']);
        const page = await web.openGame(browser, url);
        // The input box's text, its width, the width with the character
        // that follows it in whole, and the room the box has.
        const fitted = (whole) => page.$eval('#input', (input, whole) => {
            const context = document.createElement('canvas').getContext('2d');
            context.font = getComputedStyle(input).font;
            const style = getComputedStyle(input);
            return {
                value: input.value,
                width: context.measureText(input.value).width,
                wider: context.measureText(whole.slice(0, input.value.length + 1)).width,
                room: input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
            };
        }, whole);
        const fills = (box) => box.width <= box.room && box.wider > box.room;
        await page.keyboard.type('W'.repeat(150), { delay: 0 });
        const fit = await fitted('W'.repeat(150));
        check(fit.value.length > 20 && fit.value.length < 150 && fills(fit),
              'typing stops at the last character that fits the box', fit);
        await page.$eval('#input', (input) => { input.value = ''; });

        const words = 'WHAM MOW '.repeat(114);
        const pastes = [
            ['"look" and "health" on two lines', 'look\nhealth\n', (box) => box.value === 'look'],
            ['a long first line and "health", with CR LF', `${words}\r\nhealth\r\n`,
             (box) => box.value.length > 20 && words.startsWith(box.value) && fills(box)],
        ];
        for (const [name, text, kept] of pastes) {
            const before = web.withoutGoblins(await web.consoleOut(page));
            await page.evaluate((text) => navigator.clipboard.writeText(text), text);
            await page.keyboard.down('Control');
            await page.keyboard.press('KeyV');
            await page.keyboard.up('Control');
            await web.settled(page);
            const box = await fitted(words);
            const entered = web.withoutGoblins(await web.consoleOut(page)).slice(before.length);
            check(kept(box) && entered === '', `a paste of ${name} keeps its first line as far as it fits, ` +
                  'and enters nothing', { box, entered });
            await page.keyboard.press('Enter');
            await web.settled(page);
            const written = web.withoutGoblins(await web.consoleOut(page)).slice(before.length);
            check(written.startsWith(`>${box.value}\r\n`) && !written.includes('>health'),
                  '  Enter then enters that line alone', written);
        }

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

        // Modal: not even the spawner's attempt, which falls due 5 s after
        // start-up, turns the loop while the box is open.
        const { turns, due } = await page.evaluate(() => ({
            turns: window.turnLog.turns.length,
            due: window.turnLog.waits[0].from + window.turnLog.waits[0].milliseconds,
        }));
        await page.waitForFunction((time) => performance.now() > time + 300, { timeout: 10000 }, due);
        check(await turnCount(page) === turns, 'the loop does not turn while the box is open, an idle turn due or not');
        await page.click('#error-ok');
        await web.settled(page);
        check(await byId(page, 'error-box', (element) => element.hidden) && await turnCount(page) > turns,
              'OK closes the box and the loop goes on');

        // The keyboard closes it as OK does, and the key goes no further:
        // Enter enters no line, Escape does not end the game.
        await page.$eval('#input', (input) => { input.value = 'look'; });
        for (const [name, key] of [['Enter', 'Enter'], ['Escape', 'Escape'], ['Space', ' ']]) {
            await page.focus('#output');
            const before = web.withoutGoblins(await web.consoleOut(page));
            await page.keyboard.press('x');
            await page.waitForFunction(() => !document.getElementById('error-box').hidden, { timeout: 5000 });
            const focused = await activeId(page);
            await page.keyboard.press(key);
            await web.settled(page);
            const after = await page.evaluate(() => ({
                hidden: document.getElementById('error-box').hidden,
                focus: document.activeElement.id,
                input: document.getElementById('input').value,
            }));
            const written = web.withoutGoblins(await web.consoleOut(page)).slice(before.length);
            check(focused === 'error-ok' && after.hidden && after.focus === 'output' && after.input === 'look' &&
                  written === '', `${name} closes the box, the focus goes back, and the key does nothing more`,
                  { focused, after, written });
        }
    },

    // The counter counts the page's clock at the frequency it gives: idle,
    // the game's first wait lasts until the spawner's first attempt falls
    // due, 5 s after start-up, and no goblin comes before it.
    async clock(browser, url) {
        const page = await web.openGame(browser, url);
        const first = await page.evaluate(() => window.turnLog.waits[0]);
        check(first.milliseconds > 4900 && first.milliseconds <= 5000,
              `the first idle wait lasts until the first attempt, 5 s after start-up (${first.milliseconds} ms)`);
        const due = first.from + first.milliseconds;
        await page.waitForFunction((time) => performance.now() > time - 200, { timeout: 10000 }, due);
        const early = await page.evaluate(() => ({
            turns: window.turnLog.turns.length,
            goblins: (document.getElementById('console').textContent.match(/wanders into the room/g) || []).length,
        }));
        check(early.turns === 1 && early.goblins === 0, 'until then the loop does not turn and no goblin comes', early);
        await page.waitForFunction(() => window.turnLog.waits[0].to !== null, { timeout: 10000 });
        const ended = await page.evaluate(() => window.turnLog.waits[0].to);
        check(ended >= due && ended - due <= 20, `the wait ends within 20 ms of then (${(ended - due).toFixed(1)} ms)`);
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

    // axe-core, its default rules, finds nothing on the page at the start,
    // with both boxes overflowing, at the message box and at game over.
    async accessibility(browser, url) {
        const page = await web.openGame(browser, url);
        // First, before the spawner's first attempt can bring a goblin.
        const intro = await liveRegion(page);
        check(intro.role === 'log' && intro.name === 'Latest output' && intro.live === 'polite' &&
              intro.text === web.lineMode(lineModeProgram, '').replace(/\r\n/g, '\n').replace(/\nPress Enter[^]*$/, ''),
              'a polite log, "Latest output", holds the introduction at the start', intro);
        const noViolations = async (state) => {
            const violations = await web.axeViolations(page);
            for (const violation of violations)
                console.log(`     ${state}: ${violation.impact} ${violation.id} (${violation.help}): ` +
                            violation.targets.join(', '));
            check(violations.length === 0, `axe finds no violation ${state}`);
        };
        await noViolations('at the start');
        const roles = await page.evaluate(() => ({
            application: document.querySelector('[role=application]') !== null,
            main: document.querySelectorAll('main').length,
            heading: [...document.querySelectorAll('h1')].map((heading) => heading.textContent),
        }));
        check(!roles.application && roles.main === 1 && roles.heading.join() === 'Karvosk',
              'no application role; one main landmark; the title bar is the level-one heading', roles);

        // After each turn the live region holds what that turn wrote, as
        // the output box shows it, and nothing older.
        const script = readFileSync(path.join(web.root, 'tests/windows/commands.txt'), 'utf8');
        const lines = script.split('\n').filter((line) => line !== '');
        // Goblins come on the clock, before a turn or in it: they are left
        // out of both.
        const asShown = (text) => web.withoutGoblins(text.replace(/\r\n/g, '\n').replace(/\r/g, '')
            .replace(/\n/g, '\r\n')).replace(/\r\n/g, '\n');
        const turns = [];
        for (const line of [...lines, 'health', 'health', 'health', 'health']) {
            const before = (await web.writtenOut(page)).length;
            await enterLine(page, line);
            // The region first: a goblin that comes after it is read is
            // left out of what was written all the same.
            const region = await liveRegion(page);
            const written = (await web.writtenOut(page)).slice(before).replace(/\r\n/g, '\n').replace(/\r/g, '');
            const wrote = asShown(written);
            // On a slow machine the goblin's own turn may come after the
            // line's, before the region is read: the region then holds
            // that turn's text, the last that was written.
            const goblinTurnAfter = region.text !== '' && asShown(region.text) === '' && written.endsWith(region.text);
            if (asShown(region.text) !== wrote && !goblinTurnAfter)
                turns.push({ line, wrote, region: region.text });
        }
        check(turns.length === 0, `after each of ${lines.length + 4} turns the live region holds exactly its text`,
              turns);
        const overflowing = await page.evaluate(() => ['output', 'console'].map((id) => {
            const element = document.getElementById(id);
            return element.scrollHeight > element.clientHeight;
        }));
        check(overflowing[0] && overflowing[1], 'both boxes overflow', overflowing);
        await noViolations('with both boxes overflowing');
        await screenshot(page, 'overflowing');

        await page.$eval('#input', (input) => { input.disabled = true; });
        await page.focus('#output');
        await page.keyboard.press('x');
        await page.waitForFunction(() => !document.getElementById('error-box').hidden, { timeout: 5000 });
        await noViolations('at the message box');
        await screenshot(page, 'message_box');
        await page.keyboard.press('Enter');
        await page.$eval('#input', (input) => { input.disabled = false; });

        await page.keyboard.press('Escape');
        await web.waitForPrompt(page);
        const prompt = await liveRegion(page);
        check(prompt.text === '\nPress Enter to quit...', 'at the closing prompt it holds the prompt', prompt);
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => !document.getElementById('game-over').hidden, { timeout: 10000 });
        const over = await liveRegion(page);
        check(over.text === 'The game is over.', 'at game over it says so', over);
        await noViolations('at game over');
        await screenshot(page, 'game_over');
    },

    // The page allows only itself: its policy names its own scripts and
    // style by their hashes and WebAssembly, takes its font and icon from
    // data: URLs, and refuses the network, which the page is told of.
    async policy(browser, url) {
        const page = await web.openGame(browser, url, {
            beforeLoad: () => {
                window.refused = [];
                document.addEventListener('securitypolicyviolation', (event) => {
                    window.refused.push({ directive: event.effectiveDirective, uri: event.blockedURI });
                });
            },
        });
        await enterLine(page, 'health');
        const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
        check(/^default-src 'none'; script-src ('sha256-[A-Za-z0-9+/]+=' )+'wasm-unsafe-eval'; style-src 'sha256-/.test(policy) &&
              !policy.includes('unsafe-inline') && !/'unsafe-eval'/.test(policy),
              'the page has a policy that names its scripts by their hashes, with no unsafe-inline or unsafe-eval',
              policy);
        const loaded = await page.evaluate(() => ({
            refused: window.refused.slice(),
            font: document.fonts.check('14px "Liberation Mono"'),
            played: document.getElementById('console').textContent.includes('You are full of energy.'),
        }));
        check(loaded.refused.length === 0 && loaded.font && loaded.played,
              'under it the page loads, plays and shows its font, with nothing refused', loaded);
        const tries = await page.evaluate(async (elsewhere) => {
            const fetched = await fetch(elsewhere).then(() => 'fetched', () => 'refused');
            const image = new Image();
            await new Promise((resolve) => {
                image.onerror = resolve;
                image.onload = resolve;
                image.src = `${elsewhere}image.png`;
            });
            const script = document.createElement('script');
            script.textContent = 'window.ran = true;';
            document.body.appendChild(script);
            let evaluated = 'evaluated';
            try {
                window.eval('1');
            } catch {
                evaluated = 'refused';
            }
            return { fetched, evaluated, ran: window.ran === true };
        }, url);
        // The page is told of each in a task of its own.
        await page.waitForFunction(() => window.refused.length >= 4, { timeout: 5000 }).catch(() => {});
        tries.refused = await page.evaluate(() => window.refused);
        const directives = tries.refused.map((entry) => entry.directive).sort().join(' ');
        check(tries.fetched === 'refused' && tries.evaluated === 'refused' && !tries.ran &&
              directives === 'connect-src img-src script-src script-src-elem',
              'a fetch, an image, an inline script and eval are refused, and the page is told of each', tries);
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
        // Its foot links the game's licence and the font's, which it
        // carries: a link opens the text in the page.
        const licences = [];
        for (const [link, file] of [['MIT License', path.join(web.root, 'LICENSE')],
                                    ['its own licence', '/usr/share/doc/fonts-liberation/copyright']]) {
            const [anchor] = await page.$$(`xpath/.//footer//a[normalize-space()="${link}"]`);
            await anchor.click();
            const shown = await page.evaluate((href) => {
                const text = document.querySelector(href);
                return { open: text.closest('details').open, text: text.textContent };
            }, await anchor.evaluate((element) => element.getAttribute('href')));
            licences.push({ link, open: shown.open, carried: shown.text.startsWith(readFileSync(file, 'utf8')) });
        }
        // The foot names the font's licence as the notice gives it, and the
        // page carries its text: Liberation Mono 1's notice grants it under
        // the GNU GPL 2 with an exception and holds no text of the GPL;
        // Liberation Mono 2's, under the SIL Open Font License, holds it.
        const notice = readFileSync('/usr/share/doc/fonts-liberation/copyright', 'utf8');
        const [named, text] = /GNU General Public License v\.2 with the exceptions/.test(notice)
            ? ['the GNU GPL 2 with an exception for documents that embed the font',
               'GNU GENERAL PUBLIC LICENSE\n                       Version 2, June 1991']
            : ['the SIL Open Font License 1.1', 'SIL OPEN FONT LICENSE Version 1.1'];
        const carried = await page.$eval('#licence-font', (pre) => pre.textContent);
        const foot = await page.$eval('footer p', (p) => p.textContent.replace(/\s+/g, ' '));
        check(licences.every((licence) => licence.open && licence.carried) && carried.includes(text) &&
              foot.includes(`its own licence, ${named}.`),
              'its foot links the MIT licence and the font\'s notice, names the licence it gives, and carries its text',
              { licences, foot });
        // The game and the font come out of the page itself, as data: URLs.
        const outside = requests.filter((request) => request !== file && !request.startsWith('data:'));
        check(requests[0] === file && outside.length === 0, 'and fetches nothing but itself', outside);
    },

    // With the box at its cap a health command still repaints within 50 ms
    // of its Enter (median of 15).
    async timing(browser, url) {
        const page = await web.openGame(browser, url);
        const sorted = (values) => values.slice().sort((a, b) => a - b);
        // Enter to the frame that shows the answer, against the append-only
        // page: within 1.3 times its median (1.0 to 1.15 measured, with room
        // for a busy machine), the answer in the first frame that begins
        // after the key (in most of the 15).
        const againstFloor = (what, game, floor) => {
            const ratio = median(sorted(game.times)) / median(sorted(floor.times));
            console.log(`     health, ${what}, Enter to the frame that shows it: ${describeTimes(sorted(game.times))}; ` +
                        `the append-only page: ${describeTimes(sorted(floor.times))}; ${ratio.toFixed(2)} times; ` +
                        `frames missed ${game.frames.join(' ')}`);
            check(floor.times.length === 15 && ratio <= 1.3,
                  `${what}, a health command shows in its frame within 1.3 times the append-only page's ` +
                  `(${ratio.toFixed(2)}, medians of 15)`, { game: game.times, floor: floor.times });
            check(median(sorted(game.frames)) === 0, `${what}, the answer shows in the first frame after its key`,
                  game.frames);
        };
        await enterLine(page, 'health');
        const emptyFloor = await appendOnlyPage(browser, page);
        const nearlyEmpty = await inTurns(page, emptyFloor, async (which) => {
            const frames = [];
            return { times: await repaintTimes(which, 5, frames), frames };
        });
        againstFloor('the box nearly empty', nearlyEmpty.game, nearlyEmpty.floor);
        await emptyFloor.close();
        // Filled as fast as the game takes lines, until the game has written
        // more than the box holds.
        const filled = await page.evaluate(async (cap) => {
            const input = document.getElementById('input');
            const enter = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
            const log = window.turnLog;
            const waiting = () => log.waits[log.waits.length - 1].to === null && window.Karvosk.queued() === 0;
            const settled = () => new Promise((resolve) => {
                const poll = () => (waiting() ? resolve() : setTimeout(poll, 0));
                poll();
            });
            let commands = 0, written = 0, counted = 0;
            while (written < cap + 20000) {
                input.value = 'health';
                enter();
                await settled();
                ++commands;
                for (; counted < log.written.length; ++counted)
                    written += log.written[counted].length;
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

        // Against a page that only appends the same text at the same fill,
        // the two measured in turns so that both meet the same load: the
        // time the page's main thread is busy for a command, and the time
        // from its Enter to the frame that shows the answer.
        const floorPage = await appendOnlyPage(browser, page);
        const { game, floor } = await inTurns(page, floorPage, (which) => tracedEnters(which, 5));
        againstFloor('at the cap', game, floor);
        const busy = (enters) => sorted(enters.map((enter) => enter.busy));
        console.log(`     health at the cap, Enter to repaint: ${describeTimes(sorted(game.times))}, ` +
                    `main thread busy ${describeTimes(busy(game.enters))}`);
        console.log(`     the append-only page at the same fill: ${describeTimes(sorted(floor.times))}, ` +
                    `main thread busy ${describeTimes(busy(floor.enters))}`);
        check(median(sorted(game.times)) < 50, 'a health command repaints within 50 ms at the cap (median of 15)');
        // The page's script forces no layout in a turn: the turn only
        // writes, and the frame that shows its answer lays the page out.
        check(game.enters.length === 15 && game.enters.every((enter) => enter.forced === 0 && enter.layouts <= 1),
              'the page\'s script forces no layout in a health command\'s turn, and the page is laid out once for it',
              game.enters);
        const ratio = median(busy(game.enters)) / median(busy(floor.enters));
        check(floor.enters.length === 15 && ratio <= 1.2,
              `a health command at the cap keeps the main thread busy within 1.2 times the append-only page's (${
                  ratio.toFixed(2)}, medians of 15)`, { game: game.enters, floor: floor.enters });
        await screenshot(floorPage, 'append_only');
        await page.bringToFront();
        await screenshot(page, 'at_cap');
    },

    // Idle, the game wakes only when the spawner's next attempt falls due:
    // at most 2 turns a second, attempts every 5 s to within 20 ms, and a
    // page's main thread busy about as long as that of a page that shows
    // a focused input box and nothing else, whose caret blinks as the
    // game's does. A game that looked for keys 20 times a second kept it
    // busy five times as long.
    async idle(browser, url) {
        const seconds = Number(process.env.KARVOSK_IDLE_SECONDS || 40);
        const browserPid = browser.process().pid;
        // The seconds a page's main thread spent in tasks, and those of all
        // of Chromium's processes, over a wait.
        const busyOver = async (page, wait) => {
            const before = new Map(web.processTree(browserPid).map((pid) => [pid, web.cpuSeconds([pid])]));
            const tasks = (await page.metrics()).TaskDuration;
            await web.sleep(wait * 1000);
            let chromium = 0;
            for (const pid of web.processTree(browserPid))
                chromium += web.cpuSeconds([pid]) - (before.get(pid) || 0);
            return { tasks: (await page.metrics()).TaskDuration - tasks, chromium };
        };
        const perSecond = (busy, wait) =>
            `main thread ${(busy.tasks / wait * 1000).toFixed(2)} ms a second, ` +
            `Chromium ${(busy.chromium / wait * 100).toFixed(2)} % of a core`;

        const stillSeconds = 15;
        const still = await browser.newPage();
        await still.setViewport({ width: 1600, height: 900 });
        await still.setContent('<!doctype html><html lang="en"><title>still</title><input aria-label="still">');
        await still.focus('input');
        await web.sleep(1000);
        const floor = await busyOver(still, stillSeconds);
        await still.close();

        const page = await web.openGame(browser, url);
        const from = await page.evaluate(() => performance.now());
        const used = await busyOver(page, seconds);
        console.log(`     a focused input box alone: ${perSecond(floor, stillSeconds)}`);
        console.log(`     the idle game: ${perSecond(used, seconds)}`);
        check(used.tasks / seconds <= 2.5 * floor.tasks / stillSeconds,
              'the idle game keeps its main thread busy at most 2.5 times as long as the still page');

        const log = await page.evaluate(() => ({ turns: window.turnLog.turns, waits: window.turnLog.waits }));
        const turns = log.turns.filter((turn) => turn.at >= from).length;
        check(turns <= 2 * seconds, `at most 2 turns a second (${(turns / seconds).toFixed(2)} a second)`);
        // Every wait ends at the deadline it was given, the first 5 s after
        // start-up, and the spawner's time drifts no further from there.
        const first = log.waits[0].from + log.waits[0].milliseconds;
        const late = log.waits.filter((wait) => wait.to !== null)
            .map((wait, k) => wait.to - (first + 5000 * k));
        console.log(`     attempts after their multiple of 5 s: ${late.slice(0, 12).map((ms) => ms.toFixed(1)).join(' ')} ms` +
                    (late.length > 12 ? ` and ${late.length - 12} more` : ''));
        check(late.length >= Math.floor(seconds / 5) && late.every((ms) => ms >= 0 && ms <= 20),
              `attempts every 5.000 s, each within 20 ms of its multiple (${late.length} attempts)`);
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
