// The page in a real browser: Debian's chromium, headless, driven through
// puppeteer-core, against the site scripts/web builds and the server it
// serves it with. The terminal's text is read from xterm.js's buffer (what
// it shows, cell by cell), not from pixels; the Linux screens it is
// compared with come from the native program running in tmux.
//   node --test tests/web/      (NODE_PATH: build/web-npm/node_modules)
// web_support.js says which folders and programs the environment names.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  site, native, shots, kWait, kFirstQuestion,
  startServer, stopServer, launchBrowser, waitForText, terminalState, withPage,
} = require('./web_support');

// The worked example's keys, one string per key: the screen answer.
const kWorkedExample = [...'2\r', ...'6\r', ...'45.4\r', ...'111.2\r', ...'2\r', ...'1.5\r', ...'17\r'];
const kFiguresRow = 'TPR 172.5  E% 52  S-RATE 941';
const kSummaryLine = '  ID ABC EPR 90.99999  FFR 81.50002  TPR 172.5  E% 52  SR 941 ';
const kDesktop = { width: 1280, height: 900 };
const kPhone = { width: 390, height: 844, isMobile: true, hasTouch: true };

let server;
let url;
let browser;

before(async () => {
  ({ child: server, url } = await startServer(site));
  browser = await launchBrowser(['--font-render-hinting=none']);
  fs.mkdirSync(shots, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server);
});

// ---- The page's terminal ----

// `body` with the page open on the site's server (or `options.url`) and
// the program at its first question (`options.ready` on the screen: a
// narrow view shows only the end of the question's row); see openPage in
// web_support.js for the other options.
function onPage(options, body) {
  return withPage(browser, options.url || url, { viewport: kDesktop, ...options }, body);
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

// The native program in a tmux window of `size`: keys sent as tmux sends
// them from a terminal, its screen read back with capture-pane.
class LinuxRun {
  constructor(size = { columns: 80, rows: 25 }) {
    this.socket = `torvanel-web-test-${process.pid}`;
    this.config = path.join(os.tmpdir(), `${this.socket}.conf`);
    fs.writeFileSync(this.config, 'set -g status off\n');
    this.tmux('new-session', '-d', '-s', 'run', '-x', String(size.columns), '-y', String(size.rows), native);
    this.waitUntil((rows) => rows.some((row) => row.includes('ENTER?')), 'the first question');
  }

  tmux(...args) {
    return execFileSync('tmux', ['-L', this.socket, '-f', this.config, ...args],
      { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  }

  // Each step: a string of characters typed one by one ('\r' is Enter), or
  // { tmux: NAME } for a key by tmux's name (Home, DC, C-Left, ...).
  send(steps) {
    for (const step of steps) {
      if (typeof step === 'object' && step.shown !== undefined) {
        this.waitUntil(entryRow(step.shown), `the entry ${step.shown}`);
        continue;
      }
      if (typeof step === 'object') {
        this.tmux('send-keys', '-t', 'run', step.tmux);
        continue;
      }
      for (const key of step) this.tmux('send-keys', '-t', 'run', ...(key === '\r' ? ['Enter'] : ['-l', key]));
    }
  }

  rows() { return this.tmux('capture-pane', '-p', '-t', 'run').split('\n').slice(0, -1).map((row) => row.trimEnd()); }

  state() {
    const [column, row] = this.tmux('display', '-p', '-t', 'run', '#{cursor_x} #{cursor_y}').trim().split(' ');
    return { rows: this.rows(), cursorRow: Number(row) + 1, cursorColumn: Number(column) + 1 };
  }

  waitUntil(ready, what) {
    const deadline = Date.now() + kWait;
    while (!ready(this.rows())) {
      if (Date.now() > deadline) throw new Error(`tmux never showed ${what}:\n${this.rows().join('\n')}`);
      execFileSync('sleep', ['0.02']);
    }
  }

  resize(size) {
    this.tmux('resize-window', '-t', 'run', '-x', String(size.columns), '-y', String(size.rows));
  }

  close() {
    try { this.tmux('kill-server'); } catch { /* already gone */ }
    fs.rmSync(this.config, { force: true });
  }
}

// The native program's screen after `steps`, once `ready` holds of its rows
// (and, with `resizeTo`, after the window took that size).
function linuxScreen(steps, ready, size, resizeTo = null) {
  const run = new LinuxRun(size);
  try {
    run.send(steps);
    run.waitUntil(ready, 'the expected screen');
    if (resizeTo) {
      run.resize(resizeTo);
      run.waitUntil((rows) => rows.length === resizeTo.rows && ready(rows), 'the resized view');
    }
    return run.state();
  } finally {
    run.close();
  }
}

const showing = (text) => (rows) => rows.some((row) => row.includes(text));

// The page's terminal once `ready` holds of its rows.
async function pageScreenWhen(page, ready, what) {
  const deadline = Date.now() + kWait;
  for (;;) {
    const state = await terminalState(page);
    if (ready(state.rows.map((row) => row.trimEnd()))) return state;
    if (Date.now() > deadline) throw new Error(`the page never showed ${what}:\n${state.rows.join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// ---- The tests ----

test('the worked example typed key by key shows the Linux screen row for row', async () => {
  await onPage({}, async ({ page, errors }) => {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, 'Press ENTER to continue');
    const web = await terminalState(page);
    const linux = linuxScreen([kWorkedExample.join('')], showing('Press ENTER to continue'));
    assert.equal(web.columns, 80);
    assert.equal(web.rows.length, 25);
    assert.deepEqual(web.rows.map((row) => row.trimEnd()), linux.rows);
    assert.deepEqual([web.cursorRow, web.cursorColumn], [linux.cursorRow, linux.cursorColumn]);
    await page.screenshot({ path: path.join(shots, 'worked-example-desktop.png') });
    // A screen reader reads the same rows from the terminal's accessibility
    // tree (brought up to date a moment after the screen).
    const readAloud = () => [...document.querySelectorAll('.xterm-accessibility-tree > div')]
      .map((row) => row.textContent.trimEnd());
    await page.waitForFunction((rows) => JSON.stringify([...document.querySelectorAll('.xterm-accessibility-tree > div')]
      .map((row) => row.textContent.trimEnd())) === JSON.stringify(rows), { timeout: kWait, polling: 50 }, linux.rows)
      .catch(() => {});
    assert.deepEqual(await page.evaluate(readAloud), linux.rows);
    assert.deepEqual(errors, []);
  });
});

test('a printed answer appears on the paper as the printer gets it', async () => {
  await onPage({}, async ({ page, errors }) => {
    await typeKeys(page, [...'3\r', ...'ABC\r', ...kWorkedExample.slice(2)]);
    await waitForText(page, 'Press ENTER to continue');
    const paper = await page.$eval('#paper', (element) => element.textContent);
    assert.equal(paper, kSummaryLine + '\n');
    // Save gives the paper as a text file, CR LF line ends as printed (the
    // link the page clicks is read instead of downloaded).
    await page.evaluate(() => {
      const objectUrl = URL.createObjectURL;
      let blob = null;
      URL.createObjectURL = (made) => { blob = made; return objectUrl(made); };
      HTMLAnchorElement.prototype.click = function () {
        const name = this.download;
        blob.text().then((text) => { window.saved = { name, text }; });
      };
    });
    await page.click('#save-paper');
    await page.waitForFunction(() => window.saved !== undefined, { timeout: kWait });
    assert.deepEqual(await page.evaluate(() => window.saved), { name: 'torvanel-paper.txt', text: kSummaryLine + '\r\n' });
    // The print view holds the paper's line and nothing of the screen.
    const pdf = path.join(shots, 'paper.pdf');
    fs.writeFileSync(pdf, await page.pdf({ format: 'A4' }));
    // (Its text read back with pdftotext, whose blanks only approximate the
    // layout: the words are compared.)
    const printed = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    const words = (text) => text.split('\n').map((line) => line.trim().split(/\s+/).join(' ')).filter((line) => line !== '');
    assert.deepEqual(words(printed), words(kSummaryLine));
    assert.deepEqual(errors, []);
  });
});

test('the break key ends the run with the key prompt, and the page starts it again', async () => {
  await onPage({}, async ({ page, errors }) => {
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
    await waitForText(page, kFirstQuestion);
    assert.deepEqual(errors, []);
  });
});

// The font the page starts with, against the size found by trying each
// size on the terminal itself, from the largest down, until 80 x 25 fits in
// the screen's room (the window less the key bar and a 12-pixel margin), or
// the smallest when none does. Each row: a window.
const kFontWindows = [
  { name: 'a wide desktop window', viewport: kDesktop },
  { name: 'puppeteer\'s own 800 x 600', viewport: { width: 800, height: 600 } },
  // (Here the 80 columns at 17 pixels and the 25 rows at 19 only just fit,
  // with DejaVu Sans Mono.)
  { name: 'a window only just wide enough', viewport: { width: 819, height: 700 } },
  { name: 'a window only just high enough', viewport: { width: 1400, height: 592 } },
  { name: '800 x 600 at two device pixels to the CSS pixel', viewport: { width: 800, height: 600, deviceScaleFactor: 2 } },
  { name: 'a laptop at one and a half device pixels', viewport: { width: 1097, height: 617, deviceScaleFactor: 1.5 } },
  { name: 'a phone held upright (no size fits)', viewport: { ...kPhone, deviceScaleFactor: 3 }, ready: 'ENTER?' },
];

for (const row of kFontWindows) {
  test(`the font: ${row.name} gets the largest size that shows 80 x 25`, async () => {
    await onPage({ viewport: row.viewport, ready: row.ready }, async ({ page, errors }) => {
      const { chosen, tried } = await page.evaluate(() => {
        const term = window.torvanelTerminal;
        const chosenSize = term.options.fontSize;
        const screen = document.getElementById('screen');
        screen.style.height = `${window.innerHeight - document.getElementById('keybar').offsetHeight - 12}px`;
        const fit = new FitAddon.FitAddon();
        term.loadAddon(fit);
        let found = 12;
        for (let size = 20; size >= 12; --size) {
          term.options.fontSize = size;
          const proposed = fit.proposeDimensions();
          if (proposed.cols >= 80 && proposed.rows >= 25) {
            found = size;
            break;
          }
        }
        return { chosen: chosenSize, tried: found };
      });
      assert.equal(chosen, tried);
      assert.deepEqual(errors, []);
    });
  });
}

test('a phone upright and then turned shows the Linux view of that size, with the same figures', async () => {
  await onPage({ viewport: kPhone, ready: 'ENTER?' }, async ({ page, errors }) => {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, 'continue ?');
    const upright = await terminalState(page);
    assert.ok(upright.columns < 80, `${upright.columns} columns on a phone held upright`);
    const uprightSize = { columns: upright.columns, rows: upright.rows.length };
    const linuxUpright = linuxScreen([kWorkedExample.join('')], showing('continue ?'), uprightSize);
    assert.deepEqual(upright.rows.map((row) => row.trimEnd()), linuxUpright.rows);
    assert.deepEqual([upright.cursorRow, upright.cursorColumn], [linuxUpright.cursorRow, linuxUpright.cursorColumn]);
    await page.screenshot({ path: path.join(shots, 'worked-example-phone.png') });

    await page.setViewport({ ...kPhone, width: 844, height: 390, isLandscape: true });
    await page.waitForFunction((columns) => window.torvanelTerminal.cols !== columns, { timeout: kWait },
      upright.columns);
    await waitForText(page, 'Press ENTER to continue ?');
    const turned = await terminalState(page);
    const linuxTurned = linuxScreen([kWorkedExample.join('')], showing('continue ?'), uprightSize,
      { columns: turned.columns, rows: turned.rows.length });
    assert.deepEqual(turned.rows.map((row) => row.trimEnd()), linuxTurned.rows);
    assert.ok(turned.rows.some((row) => row.startsWith(kFiguresRow)), turned.rows.join('\n'));
    await page.screenshot({ path: path.join(shots, 'worked-example-phone-turned.png') });
    assert.deepEqual(errors, []);
  });
});

// ---- The editing keys, typed and from the key bar, against Linux ----

// A key as the page gets it (a keyboard key by puppeteer's name, or a key-bar
// button) and as tmux sends it to the native program.
const key = (name, tmux) => ({ web: { key: name }, linux: { tmux } });
const bar = (name, tmux) => ({ web: { bar: name }, linux: { tmux } });
// Not a key: waits until the entry stands so on the screen.
const shown = (entry) => ({ web: { shown: entry }, linux: { shown: entry } });
const kDistance = 'Distance   ? ';
// (Rows are compared without their trailing blanks.)
const entryRow = (entry) => (rows) => rows[0] === (kDistance + entry).trimEnd();

async function typeSteps(page, steps) {
  for (const step of steps) {
    if (typeof step === 'string') {
      await typeKeys(page, [...step]);
    } else if (step.web.shown !== undefined) {
      await pageScreenWhen(page, entryRow(step.web.shown), kDistance + step.web.shown);
    } else if (step.web.bar) {
      await page.click(`#keybar button[data-key="${step.web.bar}"]`);
    } else {
      const parts = step.web.key.split('+');
      for (const modifier of parts.slice(0, -1)) await page.keyboard.down(modifier);
      await page.keyboard.press(parts[parts.length - 1]);
      for (const modifier of parts.slice(0, -1).reverse()) await page.keyboard.up(modifier);
    }
  }
}

// Each row: the keys at the distance prompt, and the entry's row as it then
// stands; the whole screen and the cursor must be Linux's.
const kEditingKeys = [
  { name: 'Backspace deletes before the cursor', steps: ['123', key('Backspace', 'BSpace')], entry: '12' },
  { name: 'Home, then typing overwrites', steps: ['12345', key('Home', 'Home'), '9'], entry: '92345' },
  { name: 'Ins on the key bar inserts', steps: ['12345', key('Home', 'Home'), bar('ins', 'IC'), '9'], entry: '912345' },
  { name: 'Ins on the keyboard inserts', steps: ['12345', key('Home', 'Home'), key('Insert', 'IC'), '9'], entry: '912345' },
  { name: 'Home and Del on the key bar', steps: ['12345', bar('home', 'Home'), bar('del', 'DC')], entry: '2345' },
  { name: 'Left twice and Del', steps: ['12345', key('ArrowLeft', 'Left'), key('ArrowLeft', 'Left'), key('Delete', 'DC')], entry: '1235' },
  { name: 'the key bar\'s arrows', steps: ['12345', bar('left', 'Left'), bar('left', 'Left'), bar('right', 'Right'), '9'], entry: '12349' },
  { name: 'End on the key bar after Home', steps: ['12345', key('Home', 'Home'), bar('end', 'End'), '6'], entry: '123456' },
  // A key struck within the short wait after Esc would make it Alt with that
  // key: the next key comes once the entry is seen erased.
  { name: 'Esc on the key bar erases the entry', steps: ['12345', bar('esc', 'Escape'), shown(''), '7'], entry: '7' },
  { name: 'Esc on the keyboard erases the entry', steps: ['12345', key('Escape', 'Escape'), shown(''), '7'], entry: '7' },
  { name: 'Tab on the key bar to the next stop', steps: ['123', bar('tab', 'Tab'), '4'], entry: '123     4' },
  { name: 'Ctrl+Left moves a word back', steps: ['12 34', key('Control+ArrowLeft', 'C-Left'), '9'], entry: '12 94' },
  { name: 'Ctrl+N on the key bar is End', steps: ['123', key('Home', 'Home'), bar('ctrl-n', 'C-n'), '4'], entry: '1234' },
  { name: 'Right at the end adds a blank', steps: ['12', bar('right', 'Right'), '3'], entry: '12 3' },
  { name: 'Ctrl+W on the key bar is a character', steps: ['1', bar('ctrl-w', 'C-w'), '2'], entry: '1\u21a82' },
  { name: 'Up on the key bar changes nothing', steps: ['12', bar('up', 'Up'), '3'], entry: '123' },
  { name: 'F5 and F11 on the key bar change nothing', steps: ['12', bar('f5', 'F5'), bar('f11', 'F11'), '3'], entry: '123' },
];

for (const row of kEditingKeys) {
  test(`editing keys: ${row.name}`, async () => {
    await onPage({}, async ({ page, errors }) => {
      const entryShown = entryRow(row.entry);
      await typeKeys(page, [...'2\r']);
      await waitForText(page, 'Distance');
      await typeSteps(page, row.steps);
      const web = await pageScreenWhen(page, entryShown, kDistance + row.entry);
      const linux = linuxScreen(['2\r', ...row.steps.map((step) => (typeof step === 'string' ? step : step.linux))],
        entryShown);
      assert.deepEqual(web.rows.map((text) => text.trimEnd()), linux.rows);
      assert.deepEqual([web.cursorRow, web.cursorColumn], [linux.cursorRow, linux.cursorColumn]);
      assert.deepEqual(errors, []);
    });
  });
}

test('Ctrl+T on the key bar shows the label line on row 25 as on Linux', async () => {
  await onPage({}, async ({ page, errors }) => {
    const labelShown = (rows) => rows.length === 25 && rows[24] !== '';
    await typeKeys(page, [...'2\r']);
    await waitForText(page, 'Distance');
    await typeSteps(page, ['1', bar('ctrl-t', 'C-t')]);
    const web = await pageScreenWhen(page, labelShown, 'the label line');
    const linux = linuxScreen(['2\r', '1', { tmux: 'C-t' }], labelShown);
    assert.deepEqual(web.rows.map((text) => text.trimEnd()), linux.rows);
    assert.deepEqual(errors, []);
  });
});

test('the page requests only its own files, and its policy blocks any other', async () => {
  const requested = [];
  const prepare = async (page) => {
    page.on('request', (request) => requested.push(request.url()));
    await page.evaluateOnNewDocument(() => {
      window.policyViolations = [];
      document.addEventListener('securitypolicyviolation', (event) => window.policyViolations.push(event.violatedDirective));
    });
  };
  await onPage({ prepare }, async ({ page }) => {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, 'Press ENTER to continue');
    const origin = new URL(url).origin;
    assert.deepEqual(requested.filter((address) => new URL(address).origin !== origin), []);
    assert.deepEqual(await page.evaluate(() => window.policyViolations), []);
    // Something that tried to send what was typed elsewhere is stopped.
    const outcome = await page.evaluate(() => fetch('http://127.0.0.2:9/').then(() => 'sent', () => 'blocked'));
    assert.equal(outcome, 'blocked');
    // The browser reports the violation as an event of its own, which may
    // come after the refused fetch has settled.
    await page.waitForFunction(() => window.policyViolations.length > 0, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.policyViolations), ['connect-src']);
  });
});

test('after one visit the page loads and runs with its server stopped', async () => {
  const own = await startServer(site);
  try {
    await onPage({ url: own.url }, async ({ page }) => {
      // The service worker has kept the site once it controls the page.
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: kWait });
      await stopServer(own.child);
      await page.reload();
      await waitForText(page, kFirstQuestion);
      await typeKeys(page, kWorkedExample);
      await waitForText(page, kFiguresRow);
    });
  } finally {
    await stopServer(own.child);
  }
});

test('a host that gives the program\'s code another type than application/wasm still runs it', async () => {
  // As a host whose list of types lacks .wasm answers it.
  const code = fs.readFileSync(path.join(site, 'torvanel.wasm'));
  const prepare = async (page) => {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (new URL(request.url()).pathname.endsWith('/torvanel.wasm')) {
        request.respond({ status: 200, contentType: 'application/octet-stream', body: code });
      } else {
        request.continue();
      }
    });
  };
  await onPage({ prepare }, async ({ page, errors }) => {
    await typeKeys(page, kWorkedExample);
    await waitForText(page, kFiguresRow);
    assert.deepEqual(errors, []);
  });
});

// The files the service worker keeps, as the server names them.
function keptFiles() {
  const list = fs.readFileSync(path.join(site, 'sw.js'), 'utf8').match(/const kFiles = \[([^\]]*)\]/)[1];
  return list.match(/'[^']*'/g).map((quoted) => '/' + quoted.slice(1, -1).replace(/^\.\//, ''));
}

test('the first visit downloads each file once, and the next visit only checks them', async () => {
  const own = await startServer(site, { log: true });
  try {
    await onPage({ url: own.url }, async ({ page }) => {
      const kept = keptFiles();
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: kWait });
      await page.waitForFunction(async (count) => (await (await caches.open('torvanel-site')).keys()).length === count,
        { timeout: kWait, polling: 50 }, kept.length);
      // (The folder and index.html are the one file.)
      const downloads = (requests) => requests.filter((request) => request.status === 200 && request.bytes > 0)
        .map((request) => (request.path.endsWith('/') ? request.path + 'index.html' : request.path)).sort();
      const first = downloads(own.requests);
      assert.deepEqual(first, [...new Set(first)], 'a file downloaded twice');
      for (const file of [...kept, '/sw.js']) {
        const name = file.endsWith('/') ? file + 'index.html' : file;
        assert.ok(first.includes(name), `${name} never downloaded`);
      }
      // The worker answers the next visit from what it keeps, and checks
      // each file behind it: 304s, no bytes.
      const before = own.requests.length;
      await page.reload();
      await waitForText(page, kFirstQuestion);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: kWait });
      assert.deepEqual(downloads(own.requests.slice(before)), []);
      assert.ok(own.requests.slice(before).every((request) => request.status === 304), JSON.stringify(own.requests.slice(before)));
    });
  } finally {
    await stopServer(own.child);
  }
});

test('the server answers a check of an unchanged file with 304 and no bytes', async () => {
  const own = await startServer(site);
  try {
    const first = await fetch(new URL('page.js', own.url));
    const body = await first.text();
    assert.equal(first.status, 200);
    assert.equal(first.headers.get('cache-control'), 'no-cache');
    const tag = first.headers.get('etag');
    const modified = first.headers.get('last-modified');
    assert.match(tag, /^"[^"]+"$/);
    assert.equal(body, fs.readFileSync(path.join(site, 'page.js'), 'utf8'));
    // Each row: the request's own copy, and the status it gets.
    const rows = [
      { headers: { 'If-None-Match': tag }, status: 304 },
      { headers: { 'If-None-Match': `W/${tag}` }, status: 304 },
      { headers: { 'If-None-Match': `"other", ${tag}` }, status: 304 },
      { headers: { 'If-None-Match': '"other"' }, status: 200 },
      // The tag decides when both are sent.
      { headers: { 'If-None-Match': '"other"', 'If-Modified-Since': modified }, status: 200 },
      { headers: { 'If-Modified-Since': modified }, status: 304 },
      { headers: { 'If-Modified-Since': new Date(Date.parse(modified) - 60000).toUTCString() }, status: 200 },
      { headers: { 'If-Modified-Since': 'not a date' }, status: 200 },
    ];
    for (const row of rows) {
      const response = await fetch(new URL('page.js', own.url), { headers: row.headers, cache: 'no-store' });
      const text = await response.text();
      assert.equal(response.status, row.status, JSON.stringify(row.headers));
      assert.equal(text, row.status === 304 ? '' : body);
    }
  } finally {
    await stopServer(own.child);
  }
});

test('the browser finds the page installable as an app', async () => {
  // The browser's own profile: a private one can install nothing.
  await onPage({ shared: true }, async ({ page }) => {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: kWait });
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).display, 'standalone');
    assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  });
});

// ---- The bell, the cursor's two shapes, and a phone's keyboard ----

// What the entry's row shows, for the bell's check that nothing was typed.
const distanceRow = async (page) => (await terminalState(page)).rows[0].trimEnd();

// Each key has no place in an entry and is refused with the bell: the
// screen flashes once, briefly, and the entry stays as it was.
const kBellKeys = [
  { name: 'Ctrl+G', press: (page) => typeSteps(page, [key('Control+KeyG', 'C-g')]) },
  // (Typed as xterm.js gets a character from the system's input method: the
  // headless browser's own text input does not reach the terminal.)
  { name: 'a character code page 437 lacks (the euro sign)',
    press: (page) => page.evaluate(() => window.torvanelTerminal.input('\u20ac')) },
];

for (const row of kBellKeys) {
  test(`the bell: ${row.name} flashes the screen once, briefly`, async () => {
    await onPage({}, async ({ page, errors }) => {
      await typeKeys(page, [...'2\r']);
      await waitForText(page, 'Distance');
      await typeKeys(page, ['1']);
      await pageScreenWhen(page, entryRow('1'), `${kDistance}1`);
      // Every change of the screen's flash class, with its time.
      await page.evaluate(() => {
        window.flashes = [];
        const screen = document.getElementById('screen');
        new MutationObserver(() => window.flashes.push({ on: screen.classList.contains('bell'), at: performance.now() }))
          .observe(screen, { attributes: true, attributeFilter: ['class'] });
      });
      await row.press(page);
      await page.waitForFunction(() => window.flashes.length >= 2, { timeout: kWait });
      const flashes = await page.evaluate(() => window.flashes);
      assert.deepEqual(flashes.map((flash) => flash.on), [true, false]);
      // A flash, not a lasting mark (a loaded machine may hold the page's
      // timer back a little).
      assert.ok(flashes[1].at - flashes[0].at < 2000, `the flash lasted ${flashes[1].at - flashes[0].at} ms`);
      assert.equal(await distanceRow(page), `${kDistance}1`.trimEnd());
      assert.deepEqual(errors, []);
    });
  });
}

// The shape xterm.js gives the cursor it draws (the class of its cell),
// once it is `wanted` or the wait ran out: the program's DECSCUSR for the
// entry's mode.
async function cursorShapeWhen(page, wanted) {
  await page.evaluate(() => {
    window.cursorShape = () => {
      const cursor = document.querySelector('#screen .xterm-rows .xterm-cursor');
      if (!cursor) return 'none';
      const shape = ['underline', 'block', 'bar', 'outline'].find((name) => cursor.classList.contains(`xterm-cursor-${name}`));
      return shape || 'unknown';
    };
  });
  await page.waitForFunction((want) => window.cursorShape() === want, { timeout: kWait, polling: 20 }, wanted)
    .catch(() => {});  // the shape it has is compared below
  return page.evaluate(() => window.cursorShape());
}

// In their order at the distance prompt: keys, and the cursor's shape after
// them (underline while typing overwrites, block while it inserts).
const kCursorSteps = [
  { name: 'an entry starts overwriting', steps: [], shape: 'underline' },
  { name: 'Ins inserts', steps: [key('Insert', 'IC')], shape: 'block' },
  { name: 'typing keeps the mode', steps: ['12'], shape: 'block' },
  { name: 'Ins again overwrites', steps: [key('Insert', 'IC')], shape: 'underline' },
  { name: 'Ins on the key bar inserts', steps: [bar('ins', 'IC')], shape: 'block' },
  { name: 'Left switches insert mode off', steps: [key('ArrowLeft', 'Left')], shape: 'underline' },
  { name: 'Ins inserts once more', steps: [key('Insert', 'IC')], shape: 'block' },
  { name: 'the next entry starts overwriting', steps: ['\r'], shape: 'underline' },
];

test('the cursor: underline for overwrite, block for insert', async (t) => {
  await onPage({}, async ({ page, errors }) => {
    await typeKeys(page, [...'2\r']);
    await waitForText(page, 'Distance');
    for (const step of kCursorSteps) {
      await t.test(step.name, async () => {
        await typeSteps(page, step.steps);
        assert.equal(await cursorShapeWhen(page, step.shape), step.shape);
      });
    }
    assert.deepEqual(errors, []);
  });
});

test('a tap on the screen of a phone gives the terminal the focus, which opens the keyboard', async () => {
  await onPage({ viewport: kPhone, ready: 'ENTER?' }, async ({ page, errors }) => {
    const focused = () => (document.activeElement ? document.activeElement.className : '');
    // Focus elsewhere first, as after a tap on the paper strip.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    assert.ok(!(await page.evaluate(focused)).includes('xterm-helper-textarea'));
    const box = await page.$eval('#screen .xterm-screen', (element) => {
      const rect = element.getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    });
    await page.touchscreen.tap(box.x, box.y);
    await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'),
      { timeout: kWait }).catch(() => {});  // the focus it has is compared below
    assert.match(await page.evaluate(focused), /xterm-helper-textarea/);
    // What is typed then reaches the program.
    await typeKeys(page, [...'2\r']);
    await waitForText(page, 'Distance');
    assert.deepEqual(errors, []);
  });
});
