// The page in a real browser: Debian's chromium, headless, driven through
// puppeteer-core, against the site scripts/web builds and the server it
// serves it with. The terminal's text is read from xterm.js's buffer (what
// it shows, cell by cell), not from pixels; the Linux screens it is
// compared with come from the native program running in tmux.
//   node --test tests/web/      (NODE_PATH: build/web-npm/node_modules)
// TORVANEL_SITE and TORVANEL_NATIVE name the site folder and the native
// program (build/web and build/dev/torvanel by default); TORVANEL_SHOTS, a
// folder for the screenshots.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const top = path.resolve(__dirname, '..', '..');
const site = process.env.TORVANEL_SITE || path.join(top, 'build', 'web');
const native = process.env.TORVANEL_NATIVE || path.join(top, 'build', 'dev', 'torvanel');
const shots = process.env.TORVANEL_SHOTS || path.join(top, 'build', 'web-shots');
const kWait = 20000;

// The worked example's keys, one string per key: the screen answer.
const kWorkedExample = [...'2\r', ...'6\r', ...'45.4\r', ...'111.2\r', ...'2\r', ...'1.5\r', ...'17\r'];
const kFiguresRow = 'TPR 172.5  E% 52  S-RATE 941';
const kSummaryLine = '  ID ABC EPR 90.99999  FFR 81.50002  TPR 172.5  E% 52  SR 941 ';

let server;
let url;
let browser;

// The site's own server, on a free port of 127.0.0.1.
function startServer(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(top, 'web', 'serve.js'), folder, '0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    child.on('error', reject);
    child.stdout.once('data', (data) => resolve({ child, url: String(data).trim() }));
  });
}

function stopServer(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill();
  });
}

before(async () => {
  ({ child: server, url } = await startServer(site));
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--font-render-hinting=none'],
  });
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server);
});

// ---- The page's terminal ----

// The page open and the program at its first question (`ready` on the
// screen: a narrow view shows only the end of the question's row).
async function openPage(viewport, ready = 'DO YOU WANT A PRINTED ANSWER') {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport(viewport);
  await page.goto(url);
  await waitForText(page, ready);
  return { page, context, errors };
}

function terminalState(page) {
  return page.evaluate(() => {
    const term = window.torvanelTerminal;
    const buffer = term.buffer.active;
    const rows = [];
    for (let i = 0; i < term.rows; ++i) rows.push(buffer.getLine(buffer.viewportY + i).translateToString(true));
    return { rows, columns: term.cols, cursorRow: buffer.cursorY + 1, cursorColumn: buffer.cursorX + 1 };
  });
}

async function waitForText(page, text) {
  await page.waitForFunction((wanted) => {
    const term = window.torvanelTerminal;
    if (!term) return false;
    const buffer = term.buffer.active;
    for (let i = 0; i < term.rows; ++i) {
      if (buffer.getLine(buffer.viewportY + i).translateToString(true).includes(wanted)) return true;
    }
    return false;
  }, { timeout: kWait, polling: 20 }, text);
}

// One key at a time, as a person types: characters, and Enter for CR.
async function typeKeys(page, keys) {
  for (const key of keys) {
    if (key === '\r') {
      await page.keyboard.press('Enter');
    } else {
      await page.keyboard.type(key);
    }
  }
}

// ---- The Linux screen: the native program in tmux ----

// The native program's screen in a tmux window of `size`, after `keys` and
// once `untilText` shows; then, when `resizeTo` is given, after the window
// took that size and the program drew its view again.
function linuxScreen(keys, untilText, size = { columns: 80, rows: 25 }, resizeTo = null) {
  const socket = `torvanel-web-test-${process.pid}`;
  const config = path.join(os.tmpdir(), `${socket}.conf`);
  fs.writeFileSync(config, 'set -g status off\n');
  const tmux = (...args) => execFileSync('tmux', ['-L', socket, '-f', config, ...args],
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  const capture = () => tmux('capture-pane', '-p', '-t', 'run').split('\n').slice(0, -1);
  const waitFor = (ready, what) => {
    const deadline = Date.now() + kWait;
    while (!ready(capture())) {
      if (Date.now() > deadline) throw new Error(`tmux never showed ${what}:\n${capture().join('\n')}`);
      execFileSync('sleep', ['0.02']);
    }
  };
  const showing = (text) => (rows) => rows.some((row) => row.includes(text));
  try {
    tmux('new-session', '-d', '-s', 'run', '-x', String(size.columns), '-y', String(size.rows), native);
    waitFor(showing('ENTER?'), 'the first question');
    for (const key of keys) tmux('send-keys', '-t', 'run', ...(key === '\r' ? ['Enter'] : ['-l', key]));
    waitFor(showing(untilText), untilText);
    if (resizeTo) {
      tmux('resize-window', '-t', 'run', '-x', String(resizeTo.columns), '-y', String(resizeTo.rows));
      waitFor((rows) => rows.length === resizeTo.rows && showing(untilText)(rows), 'the resized view');
    }
    const [column, row] = tmux('display', '-p', '-t', 'run', '#{cursor_x} #{cursor_y}').trim().split(' ');
    return { rows: capture().map((text) => text.trimEnd()), cursorRow: Number(row) + 1, cursorColumn: Number(column) + 1 };
  } finally {
    try { tmux('kill-server'); } catch { /* already gone */ }
    fs.rmSync(config, { force: true });
  }
}

// ---- The tests ----

test('the worked example typed key by key shows the Linux screen row for row', async () => {
  const { page, context, errors } = await openPage({ width: 1280, height: 900 });
  try {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, 'Press ENTER to continue');
    const web = await terminalState(page);
    const linux = linuxScreen(kWorkedExample, 'Press ENTER to continue');
    assert.equal(web.columns, 80);
    assert.equal(web.rows.length, 25);
    assert.deepEqual(web.rows.map((row) => row.trimEnd()), linux.rows);
    assert.deepEqual([web.cursorRow, web.cursorColumn], [linux.cursorRow, linux.cursorColumn]);
    await page.screenshot({ path: path.join(shots, 'worked-example-desktop.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a printed answer appears on the paper as the printer gets it', async () => {
  const { page, context, errors } = await openPage({ width: 1280, height: 900 });
  try {
    await typeKeys(page, [...'3\r', ...'ABC\r', ...kWorkedExample.slice(2)]);
    await waitForText(page, 'Press ENTER to continue');
    const paper = await page.$eval('#paper', (element) => element.textContent);
    assert.equal(paper, kSummaryLine + '\n');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the break key ends the run with the key prompt, and the page starts it again', async () => {
  const { page, context, errors } = await openPage({ width: 1280, height: 900 });
  try {
    await typeKeys(page, [...'2\r', '6']);
    await page.click('#keybar button[data-key="break"]');
    await waitForText(page, 'Hit any key to return to system');
    assert.ok((await terminalState(page)).rows.some((row) => row.includes('*Break*')));
    assert.equal(await page.$eval('#ended', (element) => element.hidden), true);
    // Keys struck during the short pause after the prompt are thrown away:
    // a key is struck until one ends the run.
    const deadline = Date.now() + kWait;
    for (;;) {
      await page.keyboard.type('x');
      if (await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 100 })
        .then(() => true, () => false)) break;
      assert.ok(Date.now() < deadline, 'the run never ended');
    }
    await page.click('#restart');
    await waitForText(page, 'DO YOU WANT A PRINTED ANSWER');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a phone upright and then turned shows the Linux view of that size, with the same figures', async () => {
  const phone = { width: 390, height: 844, isMobile: true, hasTouch: true };
  const { page, context, errors } = await openPage(phone, 'ENTER?');
  try {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, 'continue ?');
    const upright = await terminalState(page);
    assert.ok(upright.columns < 80, `${upright.columns} columns on a phone held upright`);
    const uprightSize = { columns: upright.columns, rows: upright.rows.length };
    const linuxUpright = linuxScreen(kWorkedExample, 'continue ?', uprightSize);
    assert.deepEqual(upright.rows.map((row) => row.trimEnd()), linuxUpright.rows);
    assert.deepEqual([upright.cursorRow, upright.cursorColumn], [linuxUpright.cursorRow, linuxUpright.cursorColumn]);
    await page.screenshot({ path: path.join(shots, 'worked-example-phone.png') });

    await page.setViewport({ ...phone, width: 844, height: 390, isLandscape: true });
    await page.waitForFunction((columns) => window.torvanelTerminal.cols !== columns, { timeout: kWait },
      upright.columns);
    await waitForText(page, 'Press ENTER to continue ?');
    const turned = await terminalState(page);
    const linuxTurned = linuxScreen(kWorkedExample, 'continue ?', uprightSize,
      { columns: turned.columns, rows: turned.rows.length });
    assert.deepEqual(turned.rows.map((row) => row.trimEnd()), linuxTurned.rows);
    assert.ok(turned.rows.some((row) => row.startsWith(kFiguresRow)), turned.rows.join('\n'));
    await page.screenshot({ path: path.join(shots, 'worked-example-phone-turned.png') });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
