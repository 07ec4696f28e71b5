// The web build's figures, side by side in one run (not a test; nothing
// here fails a build):
//   - the bytes a first visit transfers, each file compressed as a static
//     host serves it (gzip -9), goal at most 250 KB;
//   - the time from navigation to the instruction screen's question on the
//     terminal, headless chromium, median of fresh visits, goal 300 ms; and
//     that time taken apart with the page's own timeline: its files fetched
//     (they are asked for at once), its scripts run and the terminal set
//     up (the page read), and the program started and its first screen
//     written;
//   - a typed key to its echo in the terminal's buffer (from the keydown to
//     xterm.js having parsed the echo), median and slowest, goal one frame
//     (16 ms);
//   - the batch run (bench/answer_file.h's 10,000 calculations) of the
//     node build against the native build's, whole processes, median of
//     alternated runs, goal at most 3 times; and that time taken apart: the
//     start-up (an empty answer file, which ends at once with "Input past
//     end of file"), beside node's own start-up (`node -e 0`, a program that
//     does nothing), which no build of ours changes and which alone takes
//     more than three native batch runs; the batch with each build's own
//     start-up taken off; and the cost of one calculation once running (a
//     batch of 200,000, the same answers over again, less the start-up, per
//     calculation).
//   node bench/web_benchmark.js SITE NATIVE ANSWERS     (NODE_PATH: build/web-npm/node_modules)
// `scripts/web bench` builds everything and runs it.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { startServer, stopServer, launchBrowser, terminalShows, openPage, kFirstQuestion } =
  require('../tests/web/web_support');

const [site, native, answers] = process.argv.slice(2).map((name) => path.resolve(name));
const kVisits = 9;
const kKeys = 40;
const kBatchRuns = 5;
const kStartRuns = 11;
const kLongBatch = 200000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A fresh visit (a private context: nothing kept from before) in
// puppeteer's own 800 x 600 window: what it asked for, and when (ms from
// the navigation's start) the question stood on the terminal, the page's
// files had come, and the page had been read (its scripts run, the
// terminal set up).
async function firstVisit(browser, url) {
  const files = new Set();
  const prepare = async (page) => {
    page.on('request', (request) => files.add(new URL(request.url()).pathname));
    // Checked at every frame, from the page's own start.
    await page.evaluateOnNewDocument(`(${(shows, question) => {
      const look = () => (shows(question) ? (window.questionAt = performance.now()) : requestAnimationFrame(look));
      requestAnimationFrame(look);
    }})(${terminalShows}, ${JSON.stringify(kFirstQuestion)})`);
  };
  const { page, close } = await openPage(browser, url, { prepare, ready: null });
  try {
    await page.waitForFunction(() => window.questionAt !== undefined, { timeout: 20000 });
    const times = await page.evaluate(() => {
      const navigation = performance.getEntriesByType('navigation')[0];
      // (The scripts, style sheets and the program's code: not the icon.)
      const fetched = performance.getEntriesByType('resource').filter((entry) => /\.(js|css|wasm)$/.test(entry.name))
        .reduce((latest, entry) => Math.max(latest, entry.responseEnd), navigation.responseEnd);
      return { shownAt: window.questionAt, filesAt: fetched, readAt: navigation.domContentLoadedEventStart };
    });
    return { files, ...times };
  } finally {
    await close();
  }
}

async function keyEchoes(browser, url) {
  const { page, close } = await openPage(browser, url);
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
  await close();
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

function batchSeconds(command, answerFile = answers, args = []) {
  const input = fs.openSync(answerFile, 'r');
  const started = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: [input, 'ignore', 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.closeSync(input);
  if (run.status !== 0) throw new Error(`${command} ended with ${run.status}`);
  return seconds;
}

(async () => {
  const { child, url } = await startServer(site);
  const browser = await launchBrowser();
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
    const program = path.join(site, 'node', 'torvanel');
    const nodeRuns = [];
    const nativeRuns = [];
    for (let i = 0; i < kBatchRuns; ++i) {
      nativeRuns.push(batchSeconds(native));
      nodeRuns.push(batchSeconds(program));
    }
    // node itself as the program's first line finds it.
    const emptyNode = [];
    const emptyNative = [];
    const nodeAlone = [];
    for (let i = 0; i < kStartRuns; ++i) {
      emptyNative.push(batchSeconds(native, '/dev/null'));
      emptyNode.push(batchSeconds(program, '/dev/null'));
      nodeAlone.push(batchSeconds('node', '/dev/null', ['-e', '0']));
    }
    const long = longBatch(kLongBatch);
    const longNode = [];
    const longNative = [];
    try {
      for (let i = 0; i < kBatchRuns; ++i) {
        longNative.push(batchSeconds(native, long));
        longNode.push(batchSeconds(program, long));
      }
    } finally {
      fs.rmSync(long, { force: true });
    }
    const ms = (seconds) => `${(seconds * 1000).toFixed(seconds < 0.01 ? 1 : 0)} ms`;
    const against = (node, nativeToo, unit = (seconds) => `${seconds.toFixed(3)} s`) =>
      `${(node / nativeToo).toFixed(2)}× (${unit(node)} against ${unit(nativeToo)})`;
    const perCalculation = (runs, empty) => ((median(runs) - median(empty)) / kLongBatch) * 1e6;  // µs
    const nodeEach = perCalculation(longNode, emptyNode);
    const nativeEach = perCalculation(longNative, emptyNative);
    const visitMedian = (what) => median(visits.map(what)).toFixed(0);
    const rows = [
      ['first visit, compressed', `${(bytes / 1000).toFixed(1)} KB in ${unique.length} files`, '≤ 250 KB'],
      ['navigation to the instruction screen', `${visitMedian((v) => v.shownAt)} ms (median of ${kVisits})`, '≤ 300 ms'],
      ['  of it: the page\'s files fetched', `by ${visitMedian((v) => v.filesAt)} ms`, ''],
      ['  of it: the scripts run, the terminal set up', `by ${visitMedian((v) => v.readAt)} ms`, ''],
      ['  of it: the program started, its first screen written', `${visitMedian((v) => v.shownAt - v.readAt)} ms after that`, ''],
      ['typed key to its echo', `${median(echoes).toFixed(1)} ms median, ${Math.max(...echoes).toFixed(1)} ms slowest of ${kKeys}`, '≤ 16 ms'],
      ['batch run, node against native', against(median(nodeRuns), median(nativeRuns)), '≤ 3×'],
      ['  of it: start-up (an empty run), node against native', `${ms(median(emptyNode))} against ${ms(median(emptyNative))} (median of ${kStartRuns})`, ''],
      ['  of it: node\'s own start-up (`node -e 0`)', `${ms(median(nodeAlone))} (median of ${kStartRuns})`, ''],
      ['  of it: the batch less each build\'s start-up', against(median(nodeRuns) - median(emptyNode), median(nativeRuns) - median(emptyNative)), ''],
      [`  of it: one calculation (from ${kLongBatch.toLocaleString('en')}), node against native`,
        against(nodeEach, nativeEach, (micro) => `${micro.toFixed(2)} µs`), ''],
    ];
    console.log('| What | Here | Goal |\n|------|------|------|');
    for (const row of rows) console.log(`| ${row.join(' | ')} |`);
  } finally {
    await browser.close();
    await stopServer(child);
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
