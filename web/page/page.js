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

  // What the keys of the key bar send: the bytes a Linux terminal (and
  // xterm.js) sends for them.
  const kKeyBytes = {
    esc: '\x1b', tab: '\t', ins: '\x1b[2~', del: '\x1b[3~', home: '\x1b[H', end: '\x1b[F',
    left: '\x1b[D', right: '\x1b[C', up: '\x1b[A', down: '\x1b[B',
    'ctrl-t': '\x14', 'ctrl-n': '\x0e', 'ctrl-w': '\x17', f5: '\x1b[15~', f11: '\x1b[23~',
    break: '\x03',
  };

  const screenElement = document.getElementById('screen');
  const keyBar = document.getElementById('keybar');
  const endedElement = document.getElementById('ended');
  const paperElement = document.getElementById('paper');

  const term = new Terminal({
    cols: kColumns,
    rows: kRows,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, "Courier New", monospace',
    fontSize: kLargestFont,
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

  // ---- The terminal's size follows the window ----

  function fitScreen() {
    const room = window.innerHeight - keyBar.offsetHeight - (endedElement.hidden ? 0 : endedElement.offsetHeight) - 12;
    screenElement.style.height = Math.max(room, 40) + 'px';
    let proposed = null;
    for (let size = kLargestFont; size >= kSmallestFont; --size) {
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
      endedElement.hidden = false;
      document.getElementById('restart').focus();
      window.dispatchEvent(new Event('torvanel-ended'));
    },
  };

  function start() {
    endedElement.hidden = true;
    typed = [];
    resized = false;
    term.reset();
    fitScreen();
    term.focus();
    createTorvanel({ torvanelPage, print: () => {}, printErr: (text) => console.error(text) });
  }
  document.getElementById('restart').addEventListener('click', start);

  // Offline after the first visit; a phone can add the page to its home screen.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  window.torvanelTerminal = term;  // for the page's own tests
  start();
})();
