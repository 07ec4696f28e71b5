// The web build's figures, side by side in one run (not a test; nothing
// here fails a build):
//   - the bytes a first visit transfers, each file compressed as a static
//     host serves it (gzip -9), goal at most 250 KB;
//   - the time from navigation to the instruction screen's question on the
//     terminal, headless chromium, median of fresh visits, goal 300 ms;
//   - a typed key to its echo in the terminal's buffer (from the keydown to
//     xterm.js having parsed the echo), median and slowest, goal one frame
//     (16 ms);
//   - the batch run (bench/answer_file.h's 10,000 calculations) of the
//     node build against the native build's, median of alternated runs,
//     goal at most 3 times; and that time taken apart: the start-up (an
//     empty answer file, which ends at once with "Input past end of file")
//     and the cost of one calculation once running (a batch of 200,000, the
//     same answers over again, less the start-up, per calculation), so that
//     node's own start-up, which no build flag changes, is seen apart from
//     the program's arithmetic and screens.
//   node bench/web_benchmark.js SITE NATIVE ANSWERS     (NODE_PATH: build/web-npm/node_modules)
// `scripts/web bench` builds everything and runs it.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');

const [site, native, answers] = process.argv.slice(2).map((name) => path.resolve(name));
const kVisits = 9;
const kKeys = 40;
const kBatchRuns = 5;
const kStartRuns = 11;
const kLongBatch = 200000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'web', 'serve.js'), site, '0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    child.on('error', reject);
    child.stdout.once('data', (data) => resolve({ child, url: String(data).trim() }));
  });
}

const questionShown = () => {
  const term = window.torvanelTerminal;
  if (!term) return false;
  for (let i = 0; i < term.rows; ++i) {
    if (term.buffer.active.getLine(i).translateToString(true).includes('DO YOU WANT A PRINTED ANSWER')) return true;
  }
  return false;
};

async function firstVisit(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const files = new Set();
  page.on('request', (request) => files.add(new URL(request.url()).pathname));
  // Checked at every frame, from the page's own start.
  await page.evaluateOnNewDocument(`(${(shown) => {
    const look = () => (shown() ? (window.questionAt = performance.now()) : requestAnimationFrame(look));
    requestAnimationFrame(look);
  }})(${questionShown})`);
  await page.goto(url);
  await page.waitForFunction(() => window.questionAt !== undefined, { timeout: 20000 });
  const shownAt = await page.evaluate(() => window.questionAt);
  await context.close();
  return { files, shownAt };
}

async function keyEchoes(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(questionShown, { timeout: 20000 });
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.torvanelTerminal.buffer.active.getLine(0).translateToString(true)
    .startsWith('Distance'), { timeout: 20000 });
  await page.evaluate(() => {
    window.echoTimes = [];
    let typedAt = null;
    document.addEventListener('keydown', () => { typedAt = performance.now(); }, true);
    window.torvanelTerminal.onWriteParsed(() => {
      const row = window.torvanelTerminal.buffer.active.getLine(0).translateToString(true);
      if (typedAt !== null && row.endsWith('6')) {
        window.echoTimes.push(performance.now() - typedAt);
        typedAt = null;
      }
    });
  });
  for (let i = 0; i < kKeys; ++i) {
    await page.keyboard.type('6');
    await page.waitForFunction((count) => window.echoTimes.length === count, { timeout: 20000 }, i + 1);
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !window.torvanelTerminal.buffer.active.getLine(0).translateToString(true)
      .endsWith('6'), { timeout: 20000 });
  }
  const times = await page.evaluate(() => window.echoTimes);
  await context.close();
  return times;
}

// The batch's calculations over again up to `count` of them: each is nine
// lines (2, the running line and its variant, the pause's empty line, and 3
// to start over); the last start-over answer is 2, which ends the run.
function longBatch(count) {
  const lines = fs.readFileSync(answers, 'utf8').split('\n');
  const calculations = [];
  for (let i = 0; i + 9 <= lines.length; i += 9) calculations.push(lines.slice(i, i + 8));
  const out = [];
  for (let i = 0; i < count; ++i) out.push(...calculations[i % calculations.length], i + 1 < count ? '3' : '2');
  const file = path.join(require('node:os').tmpdir(), `torvanel-web-bench-${process.pid}.txt`);
  fs.writeFileSync(file, out.join('\n') + '\n');
  return file;
}

function batchSeconds(command, answerFile = answers) {
  const input = fs.openSync(answerFile, 'r');
  const started = process.hrtime.bigint();
  const run = spawnSync(command, [], { stdio: [input, 'ignore', 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.closeSync(input);
  if (run.status !== 0) throw new Error(`${command} ended with ${run.status}`);
  return seconds;
}

(async () => {
  const { child, url } = await startServer();
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: ['--no-sandbox'] });
  try {
    const visits = [];
    for (let i = 0; i < kVisits; ++i) visits.push(await firstVisit(browser, url));
    // What the page asked for, and what its service worker keeps on top of
    // that on the first visit (sw.js itself and its list of the site's files).
    const kept = fs.readFileSync(path.join(site, 'sw.js'), 'utf8').match(/const kFiles = \[([^\]]*)\]/)[1]
      .match(/'[^']*'/g).map((quoted) => '/' + quoted.slice(1, -1).replace(/^\.\//, ''));
    const files = [...visits[0].files, '/sw.js', ...kept].map((name) => (name.endsWith('/') ? name + 'index.html' : name));
    const unique = [...new Set(files)];
    const bytes = unique.reduce((sum, name) => sum + zlib.gzipSync(fs.readFileSync(path.join(site, name)),
      { level: 9 }).length, 0);
    const echoes = await keyEchoes(browser, url);
    const nodeRuns = [];
    const nativeRuns = [];
    for (let i = 0; i < kBatchRuns; ++i) {
      nativeRuns.push(batchSeconds(native));
      nodeRuns.push(batchSeconds(path.join(site, 'node', 'torvanel')));
    }
    const emptyNode = [];
    const emptyNative = [];
    for (let i = 0; i < kStartRuns; ++i) {
      emptyNative.push(batchSeconds(native, '/dev/null'));
      emptyNode.push(batchSeconds(path.join(site, 'node', 'torvanel'), '/dev/null'));
    }
    const long = longBatch(kLongBatch);
    const longNode = [];
    const longNative = [];
    try {
      for (let i = 0; i < kBatchRuns; ++i) {
        longNative.push(batchSeconds(native, long));
        longNode.push(batchSeconds(path.join(site, 'node', 'torvanel'), long));
      }
    } finally {
      fs.rmSync(long, { force: true });
    }
    const perCalculation = (runs, empty) => ((median(runs) - median(empty)) / kLongBatch) * 1e6;  // µs
    const nodeEach = perCalculation(longNode, emptyNode);
    const nativeEach = perCalculation(longNative, emptyNative);
    const rows = [
      ['first visit, compressed', `${(bytes / 1000).toFixed(1)} KB in ${unique.length} files`, '≤ 250 KB'],
      ['navigation to the instruction screen', `${median(visits.map((v) => v.shownAt)).toFixed(0)} ms (median of ${kVisits})`, '≤ 300 ms'],
      ['typed key to its echo', `${median(echoes).toFixed(1)} ms median, ${Math.max(...echoes).toFixed(1)} ms slowest of ${kKeys}`, '≤ 16 ms'],
      ['batch run, node against native', `${(median(nodeRuns) / median(nativeRuns)).toFixed(2)}× (${median(nodeRuns).toFixed(3)} s against ${median(nativeRuns).toFixed(3)} s)`, '≤ 3×'],
      ['  of it: start-up, node against native', `${(median(emptyNode) * 1000).toFixed(0)} ms against ${(median(emptyNative) * 1000).toFixed(1)} ms (median of ${kStartRuns})`, ''],
      ['  of it: one calculation, node against native', `${(nodeEach / nativeEach).toFixed(2)}× (${nodeEach.toFixed(2)} µs against ${nativeEach.toFixed(2)} µs, from ${kLongBatch.toLocaleString('en')} calculations)`, ''],
    ];
    console.log('| What | Here | Goal |\n|------|------|------|');
    for (const row of rows) console.log(`| ${row.join(' | ')} |`);
  } finally {
    await browser.close();
    child.kill();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
