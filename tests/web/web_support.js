// What the web build's tests and its benchmark share: where the site and the
// native program are, the site's own server (web/serve.js) on a free port,
// Debian's chromium headless through puppeteer-core, a page opened on the
// site with the program at its first question, and the terminal's text as
// xterm.js holds it (cell by cell, not pixels).
//   TORVANEL_SITE    the site folder (build/web by default)
//   TORVANEL_NATIVE  the native program (build/dev/torvanel by default)
//   TORVANEL_SHOTS   a folder for screenshots (build/web-shots by default)
//   CHROMIUM         the browser (/usr/bin/chromium by default)
// puppeteer-core comes from NODE_PATH (build/web-npm/node_modules), and is
// loaded only by what starts a browser.
'use strict';

const { spawn } = require('node:child_process');
const path = require('node:path');

const top = path.resolve(__dirname, '..', '..');
const site = path.resolve(process.env.TORVANEL_SITE || path.join(top, 'build', 'web'));
const native = path.resolve(process.env.TORVANEL_NATIVE || path.join(top, 'build', 'dev', 'torvanel'));
const shots = path.resolve(process.env.TORVANEL_SHOTS || path.join(top, 'build', 'web-shots'));
const kWait = 20000;
const kFirstQuestion = 'DO YOU WANT A PRINTED ANSWER';

// The site's own server on a free port of 127.0.0.1. With `log`, the
// requests it answers are gathered in `requests` as { method, path, status,
// bytes }.
function startServer(folder = site, { log = false } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(top, 'web', 'serve.js'), folder, '0', ...(log ? ['log'] : [])],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    child.on('error', reject);
    child.on('exit', (code, signal) => reject(new Error(`the server ended before it listened (${code ?? signal})`)));
    const requests = [];
    let url = null;
    let rest = '';
    child.stdout.on('data', (data) => {
      const lines = (rest + data).split('\n');
      rest = lines.pop();
      for (const line of lines) {
        if (url === null) {
          url = line.trim();
          resolve({ child, url, requests });
          continue;
        }
        const [method, address, status, bytes] = line.split(' ');
        requests.push({ method, path: address, status: Number(status), bytes: Number(bytes) });
      }
    });
  });
}

function stopServer(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill();
  });
}

function launchBrowser(args = []) {
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', ...args],
  });
}

// Whether a row of the terminal's screen holds `wanted` (run in the page).
function terminalShows(wanted) {
  const term = window.torvanelTerminal;
  if (!term) return false;
  const buffer = term.buffer.active;
  for (let i = 0; i < term.rows; ++i) {
    if (buffer.getLine(buffer.viewportY + i).translateToString(true).includes(wanted)) return true;
  }
  return false;
}

function waitForText(page, text, timeout = kWait) {
  return page.waitForFunction(terminalShows, { timeout, polling: 20 }, text);
}

// The terminal's rows as it shows them, and where its cursor stands.
function terminalState(page) {
  return page.evaluate(() => {
    const term = window.torvanelTerminal;
    const buffer = term.buffer.active;
    const rows = [];
    for (let i = 0; i < term.rows; ++i) rows.push(buffer.getLine(buffer.viewportY + i).translateToString(true));
    return { rows, columns: term.cols, cursorRow: buffer.cursorY + 1, cursorColumn: buffer.cursorX + 1 };
  });
}

// The page at `url` in a private browser context of its own (`shared`: in
// the browser's own profile, which a private one is not for an install):
//   viewport  the window's size (puppeteer's 800 x 600 without it)
//   prepare   run with the page before it is opened (listeners, scripts
//             for every new document, request interception)
//   ready     the text the terminal shows once the page is open (the first
//             question by default; null: not waited for)
// Returns the page, the errors its scripts threw, and `close`.
async function openPage(browser, url, { viewport, prepare, ready = kFirstQuestion, shared = false } = {}) {
  const context = shared ? null : await browser.createBrowserContext();
  const page = await (context || browser).newPage();
  const close = () => (context ? context.close() : page.close());
  try {
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    if (viewport) await page.setViewport(viewport);
    if (prepare) await prepare(page);
    await page.goto(url);
    if (ready !== null) await waitForText(page, ready);
    return { page, errors, close };
  } catch (error) {
    await close();
    throw error;
  }
}

// `body` with a page opened as openPage opens it, closed again whatever
// becomes of `body`.
async function withPage(browser, url, options, body) {
  const opened = await openPage(browser, url, options);
  try {
    return await body(opened);
  } finally {
    await opened.close();
  }
}

module.exports = {
  site, native, shots, kWait, kFirstQuestion,
  startServer, stopServer, launchBrowser, terminalShows, waitForText, terminalState, openPage, withPage,
};
