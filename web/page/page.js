// The page around the program: the terminal it draws on (xterm.js), the keys
// typed there or on the key bar, the paper strip its printer writes to, and
// a new start after it has ended. The program itself (torvanel.js and its
// .wasm) reaches this page only through `torvanelPage` below.
'use strict';

(function () {
  const kColumns = 80;
  const kRows = 25;
  // Font sizes in CSS pixels: the largest that shows 80 x 25, down to the
  // smallest that is still legible; below that the terminal has fewer
  // columns and rows, and the program shows the part that holds the cursor.
  const kLargestFont = 20;
  const kSmallestFont = 12;
  const kFontFamily = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, "Courier New", monospace';

  // What the keys of the key bar send: the bytes a Linux terminal (and
  // xterm.js) sends for them.
  const kKeyBytes = {
    esc: '\x1b', tab: '\t', ins: '\x1b[2~', del: '\x1b[3~', home: '\x1b[H', end: '\x1b[F',
    left: '\x1b[D', right: '\x1b[C', up: '\x1b[A', down: '\x1b[B',
    'ctrl-t': '\x14', 'ctrl-n': '\x0e', 'ctrl-w': '\x17', f5: '\x1b[15~', f11: '\x1b[23~',
    break: '\x03',
  };

  // ---- The program's code ----

  // Compiled once, while the terminal is set up (the page asked for the file
  // at once), and started anew at each start. Compiled as it arrives when
  // the host calls it application/wasm, as static hosts do; from its bytes
  // when the host gives it another type.
  let programCode = null;
  function compiledProgram() {
    if (!programCode) {
      programCode = WebAssembly.compileStreaming(fetch('torvanel.wasm')).catch(async () => {
        const response = await fetch('torvanel.wasm');
        if (!response.ok) throw new Error(`torvanel.wasm: ${response.status} ${response.statusText}`);
        return WebAssembly.compile(await response.arrayBuffer());
      });
      // A failure is tried again at the next start.
      programCode.catch(() => { programCode = null; });
    }
    return programCode;
  }
  compiledProgram();

  const screenElement = document.getElementById('screen');
  const keyBar = document.getElementById('keybar');
  const endedElement = document.getElementById('ended');
  const paperElement = document.getElementById('paper');

  // ---- The terminal's size follows the window ----

  // The height the screen has: the window less the key bar (and the line
  // that says the program has ended, when it shows) and a small margin.
  function screenRoom() {
    return window.innerHeight - keyBar.offsetHeight - (endedElement.hidden ? 0 : endedElement.offsetHeight) - 12;
  }

  // The largest font size whose cells show 80 x 25 in `width` x `height`
  // CSS pixels, from the font's own measures taken as xterm.js takes them
  // (the advance and the line height of "W" on a canvas). Each size tried
  // on the terminal itself lays out its whole screen again, a good part of
  // the page's start-up; so the terminal tries only this one, and smaller
  // ones only where it disagrees.
  const fontMeasure = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1).getContext('2d') : null;
  function likelyFontSize(width, height) {
    if (!fontMeasure) return kLargestFont;
    const ratio = window.devicePixelRatio || 1;
    for (let size = kLargestFont; size > kSmallestFont; --size) {
      fontMeasure.font = `${size}px ${kFontFamily}`;
      const metrics = fontMeasure.measureText('W');
      // (A browser without the font's line height in its measures: the
      // terminal tries each size, from the largest.)
      if (!(metrics.fontBoundingBoxAscent > 0)) return kLargestFont;
      const cellHeight = Math.ceil((metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) * ratio) / ratio;
      if (metrics.width * kColumns <= width && cellHeight * kRows <= height) return size;
    }
    return kSmallestFont;
  }

  screenElement.style.height = Math.max(screenRoom(), 40) + 'px';
  const term = new Terminal({
    cols: kColumns,
    rows: kRows,
    fontFamily: kFontFamily,
    fontSize: likelyFontSize(screenElement.clientWidth, screenElement.clientHeight),
    // The program's one colour pair, light grey on black (SGR 37 on 40), in
    // the PC's own shades.
    theme: {
      background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
      black: '#000000', white: '#aaaaaa',
    },
    cursorStyle: 'underline',
    cursorBlink: true,
    scrollback: 0,
    screenReaderMode: true,
    allowProposedApi: false,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(screenElement);

  // ---- Typed bytes, and the program's wait for them ----

  const encoder = new TextEncoder();
  let typed = [];  // Uint8Arrays not yet taken
  let resized = false;
  let wake = null;  // resolves the program's wait

  function wakeProgram() {
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve(true);
    }
  }

  function type(bytes) {
    if (bytes.length === 0) return;
    typed.push(bytes);
    wakeProgram();
  }

  term.onData((text) => type(encoder.encode(text)));
  term.onBinary((text) => type(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));

  function fitScreen() {
    screenElement.style.height = Math.max(screenRoom(), 40) + 'px';
    let proposed = null;
    for (let size = likelyFontSize(screenElement.clientWidth, screenElement.clientHeight); size >= kSmallestFont; --size) {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      proposed = fit.proposeDimensions();
      if (!proposed) return;
      if (proposed.cols >= kColumns && proposed.rows >= kRows) break;
    }
    const columns = Math.max(1, Math.min(kColumns, proposed.cols));
    const rows = Math.max(1, Math.min(kRows, proposed.rows));
    screenElement.style.height = '';
    if (columns !== term.cols || rows !== term.rows) {
      term.resize(columns, rows);
      resized = true;
      wakeProgram();
    }
  }
  window.addEventListener('resize', fitScreen);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitScreen);
  fitScreen();

  // ---- The paper ----

  let paperText = '';
  const paperDecoder = new TextDecoder('utf-8');
  function showPaper() {
    paperElement.textContent = paperText.replace(/\r\n/g, '\n');
    paperElement.scrollTop = paperElement.scrollHeight;
  }
  document.getElementById('print-paper').addEventListener('click', () => window.print());
  document.getElementById('save-paper').addEventListener('click', () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([paperText], { type: 'text/plain;charset=utf-8' }));
    link.download = 'torvanel-paper.txt';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });

  // ---- The bell: a short flash ----

  term.onBell(() => {
    screenElement.classList.add('bell');
    setTimeout(() => screenElement.classList.remove('bell'), 120);
  });

  // ---- The key bar ----

  // pointerdown, not click: the terminal keeps the focus (and a phone its
  // keyboard), and the key goes at once.
  keyBar.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    event.preventDefault();
    type(encoder.encode(kKeyBytes[button.dataset.key]));
    term.focus();
  });
  // A keyboard's Enter or Space on a focused key-bar button.
  keyBar.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (button && event.detail === 0) {
      type(encoder.encode(kKeyBytes[button.dataset.key]));
      term.focus();
    }
  });

  // ---- What the program calls ----

  const torvanelPage = {
    write(bytes) { term.write(bytes); },
    waitForInput(timeoutMs) {
      keepForOffline();
      if (typed.length > 0 || resized) return Promise.resolve(true);
      return new Promise((resolve) => {
        wake = resolve;
        if (timeoutMs >= 0) {
          setTimeout(() => {
            if (wake === resolve) {
              wake = null;
              resolve(false);
            }
          }, timeoutMs);
        }
      });
    },
    takeInput(limit) {
      if (typed.length === 0) return new Uint8Array(0);
      const first = typed[0];
      if (first.length <= limit) {
        typed.shift();
        return first;
      }
      typed[0] = first.subarray(limit);
      return first.subarray(0, limit);
    },
    discardInput() { typed = []; },
    rows() { return term.rows; },
    columns() { return term.cols; },
    takeResized() {
      const was = resized;
      resized = false;
      return was;
    },
    print(bytes) {
      paperText += paperDecoder.decode(bytes, { stream: true });
      showPaper();
    },
    ended() {
      keepForOffline();
      endedElement.hidden = false;
      document.getElementById('restart').focus();
      window.dispatchEvent(new Event('torvanel-ended'));
    },
  };

  // Offline after the first visit; a phone can add the page to its home
  // screen. The worker is registered once the program has drawn its first
  // screen and waits (or has ended): its start and its copies of the site's
  // files then take nothing from the page's own start-up.
  let workerRegistered = false;
  function keepForOffline() {
    if (workerRegistered) return;
    workerRegistered = true;
    if ('serviceWorker' in navigator && window.isSecureContext) {
      setTimeout(() => navigator.serviceWorker.register('sw.js').catch(() => {}), 0);
    }
  }

  let runs = 0;
  function start() {
    endedElement.hidden = true;
    typed = [];
    resized = false;
    // A fresh terminal has just been fitted; after a run it is cleared and
    // fitted again (the line that said the program had ended has gone).
    if (runs++ > 0) {
      term.reset();
      fitScreen();
    }
    term.focus();
    createTorvanel({
      torvanelPage,
      print: () => {},
      printErr: (text) => console.error(text),
      instantiateWasm(imports, receiveInstance) {
        compiledProgram().then((code) => WebAssembly.instantiate(code, imports).then((instance) => ({ instance, code })))
          .then(({ instance, code }) => receiveInstance(instance, code),
            (error) => console.error(`The program could not be loaded: ${error}`));
        return {};
      },
    });
  }
  document.getElementById('restart').addEventListener('click', start);

  window.torvanelTerminal = term;  // for the page's own tests
  start();
})();
