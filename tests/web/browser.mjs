// SPDX-FileCopyrightText: 2026 The Karvosk developers
// SPDX-License-Identifier: MIT

// What every browser test of the page shares: Debian's chromium, headless,
// driven through puppeteer-core; the site served on 127.0.0.1; the console
// read back as standard output and standard error.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { sharedConstants } from '../../src/platform/web/make_constants.mjs';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const chromiumPath = process.env.KARVOSK_CHROMIUM || '/usr/bin/chromium';

export const SKIP = 77;
// The numbers the page shares with the layer, PAGE_NONE and the others.
export const constants = Object.fromEntries(sharedConstants());

// Where the tools are missing the test is skipped, saying why; under CI it
// fails instead, since there they must be present.
export function skipOrFail(reason) {
    if (process.env.CI === 'true') {
        console.log(`FAIL the browser tests cannot run: ${reason}`);
        process.exit(1);
    }
    console.log(`SKIPPED the browser tests: ${reason}`);
    process.exit(SKIP);
}

export async function loadPuppeteer() {
    if (!existsSync(chromiumPath))
        skipOrFail(`no ${chromiumPath} (apt-get install chromium)`);
    const require = createRequire(path.join(here, 'package.json'));
    try {
        require.resolve('puppeteer-core');
    } catch {
        skipOrFail('puppeteer-core is not installed in tests/web (scripts/install-deps --all runs npm ci)');
    }
    return (await import(require.resolve('puppeteer-core'))).default;
}

export async function launch(puppeteer) {
    const profile = mkdtempSync(path.join(tmpdir(), 'karvosk-chromium-'));
    const args = [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
    ];
    if (process.getuid && process.getuid() === 0)
        args.push('--no-sandbox');
    const removeProfile = () => rmSync(profile, { recursive: true, force: true });
    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath: chromiumPath,
            ignoreDefaultArgs: true,
            args,
            pipe: true,
            timeout: 60000,
        });
    } catch (error) {
        removeProfile();
        throw error;
    }
    const close = browser.close.bind(browser);
    browser.close = async () => {
        try {
            await close();
        } finally {
            removeProfile();
        }
    };
    return browser;
}

// Installed in the page before its own scripts run: keeps a log of the
// game's turns as the page sees them, window.turnLog. Every turn of the
// game's loop takes one event (turns, each with its time and what it took);
// every idle wait is kept with the milliseconds it asked for, and when it
// began and ended (waits); all standard output the game wrote, however
// much of it the console keeps (written).
function watchTurns() {
    const log = { turns: [], waits: [], written: [] };
    window.turnLog = log;
    let karvosk;
    Object.defineProperty(window, 'Karvosk', {
        configurable: true,
        get: () => karvosk,
        set(value) {
            karvosk = value;
            const take = value.takeEvent, wait = value.waitForEvent, write = value.consoleWrite;
            value.takeEvent = () => {
                const kind = take();
                log.turns.push({ at: performance.now(), kind });
                return kind;
            };
            value.waitForEvent = (milliseconds) => {
                const entry = { from: performance.now(), milliseconds, to: null };
                log.waits.push(entry);
                return wait(milliseconds).then(() => { entry.to = performance.now(); });
            };
            value.consoleWrite = (bytes) => {
                log.written.push(bytes.slice());
                return write(bytes);
            };
        },
    });
}

// Opens the page and waits until the game has written its introduction.
export async function openGame(browser, url, { beforeLoad, requests } = {}) {
    const page = await browser.newPage();
    if (requests)
        page.on('request', (request) => requests.push(request.url()));
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    if (process.env.KARVOSK_PAGE_LOG)
        page.on('console', (message) => console.log('page:', message.text()));
    await page.setViewport({ width: 1600, height: 900 });
    await page.evaluateOnNewDocument(watchTurns);
    if (beforeLoad)
        await page.evaluateOnNewDocument(beforeLoad);
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('Obvious exits: none'),
                               { timeout: 20000 });
    page.problems = problems;
    return page;
}

// The console's text in the order written, as runs of standard output and
// standard error (the text inside the stderr spans); the line that says
// where older lines were cut is not the game's.
export async function consoleRuns(page) {
    return page.evaluate(() => {
        const runs = [];
        const walker = document.createTreeWalker(document.getElementById('console'), NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (node.parentElement.closest('.cut'))
                continue;
            const stderr = node.parentElement.closest('.stderr') !== null;
            const last = runs[runs.length - 1];
            if (last && last.stderr === stderr)
                last.text += node.data;
            else
                runs.push({ stderr, text: node.data });
        }
        return runs;
    });
}

export async function consoleStreams(page) {
    let out = '', err = '';
    for (const run of await consoleRuns(page)) {
        if (run.stderr)
            err += run.text;
        else
            out += run.text;
    }
    return { out, err };
}

export async function consoleOut(page) {
    return (await consoleStreams(page)).out;
}

// Everything the game has written to standard output, as the turn log
// kept it.
export async function writtenOut(page) {
    const bytes = await page.evaluate(() => {
        let length = 0;
        for (const chunk of window.turnLog.written)
            length += chunk.length;
        const all = new Uint8Array(length);
        let at = 0;
        for (const chunk of window.turnLog.written) {
            all.set(chunk, at);
            at += chunk.length;
        }
        return Array.from(all);
    });
    return Buffer.from(bytes).toString('utf8');
}

// Waits until the game has taken every key queued so far and waits idle.
export async function settled(page) {
    await page.waitForFunction(() => {
        const waits = window.turnLog.waits;
        return waits.length > 0 && waits[waits.length - 1].to === null && window.Karvosk.queued() === 0;
    }, { timeout: 20000, polling: 'raf' });
}

// Waits until the page has drawn a frame and the tasks it queued have run.
export async function nextFrame(page) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

export async function waitForPrompt(page) {
    await page.waitForFunction(
        () => document.getElementById('console').textContent.endsWith('\nPress Enter to quit...'), { timeout: 20000 });
}

export async function gameOverCode(page) {
    return page.evaluate(() => {
        const over = document.getElementById('game-over');
        return over.hidden ? null : over.dataset.exitCode;
    });
}

// Goblins arrive on the clock whatever the player does, so their arrivals
// are cut before outputs are compared.
export function withoutGoblins(text) {
    return text.replace(/[Aa]n ugly goblin wanders into the room\.\r\n/g, '');
}

// Line mode's standard output for the given input.
export function lineMode(program, input) {
    const run = spawnSync(program, [], { input, maxBuffer: 1 << 26 });
    if (run.error)
        throw run.error;
    return run.stdout.toString('utf8');
}

// Every process of the browser: its own and all its descendants.
export function processTree(rootPid) {
    const parents = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry))
            continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parents.set(Number(entry), Number(fields[1]));
        } catch {
            // gone meanwhile
        }
    }
    const tree = new Set([rootPid]);
    let grew = true;
    while (grew) {
        grew = false;
        for (const [pid, parent] of parents) {
            if (!tree.has(pid) && tree.has(parent)) {
                tree.add(pid);
                grew = true;
            }
        }
    }
    return [...tree];
}

// Processor seconds (user and system) used so far by the given processes.
export function cpuSeconds(pids) {
    const ticks = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim()) || 100;
    let total = 0;
    for (const pid of pids) {
        try {
            const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            total += Number(fields[11]) + Number(fields[12]);
        } catch {
            // gone meanwhile
        }
    }
    return total / ticks;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// axe-core's checks with its default rules, run in the page as it stands;
// the violations, each with its impact and the elements it names.
export async function axeViolations(page) {
    const require = createRequire(path.join(here, 'package.json'));
    const source = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    if (!(await page.evaluate(() => typeof window.axe !== 'undefined')))
        await page.evaluate(source);
    const result = await page.evaluate(async () => {
        const found = await window.axe.run(document);
        return found.violations.map((violation) => ({
            id: violation.id,
            impact: violation.impact,
            help: violation.help,
            targets: violation.nodes.map((node) => node.target.join(' ')),
        }));
    });
    return result;
}
