// The web build's program under node with non-blocking standard streams, as
// a parent that left its pipes in O_NONBLOCK hands them over: a read that
// finds the pipe empty and a write that finds it full say "not now"
// (EAGAIN), which is neither the end of the answers nor a lost screen. The
// answers trickle in and the screens are taken slowly, so that both happen
// many times; the screens must be the native program's, byte for byte.
//   node --test tests/web/      (the site and the native program: web_support.js)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { site, native } = require('./web_support');

// The worked example over and over, each followed by 3 to start over; the
// last start-over answer is 2.
function answers(count) {
  let text = '';
  for (let i = 0; i < count; ++i) text += `2\n6\n45.4\n111.2\n2\n1.5\n17\n\n${i + 1 < count ? 3 : 2}\n`;
  return text;
}

// Runs `program` with both pipes non-blocking on its side; the screens it
// wrote, and how it ended. `trickle`: each answer line is sent only once
// the program has asked for it (its screens end in "? "), so that its
// reads find the pipe empty. `narrow`: the screens' pipe holds one page and
// is read a little at a time, so that its writes find the pipe full.
const kDriver = `
import fcntl, os, select, subprocess, sys
mode = sys.argv[2]
answers = sys.stdin.buffer.read()
lines = answers.splitlines(keepends=True) if mode == 'trickle' else [answers]
child_in, to_child = os.pipe()
from_child, child_out = os.pipe()
if mode == 'narrow':
    fcntl.fcntl(child_out, 1031, 4096)  # F_SETPIPE_SZ
for fd in (child_in, child_out):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
child = subprocess.Popen([sys.argv[1]], stdin=child_in, stdout=child_out)
os.close(child_in)
os.close(child_out)
screens = bytearray()
pending = b''
answered = -1  # how much of the screens had come when the last line went
while True:
    asked = len(screens) > answered and screens.endswith(b'? ')
    if not pending and lines and (mode != 'trickle' or asked):
        pending = lines.pop(0)
        answered = len(screens)
    readable, writable, _ = select.select([from_child], [to_child] if pending else [], [])
    if readable:
        piece = os.read(from_child, 512)
        if not piece:
            break
        screens += piece
    if writable:
        pending = pending[os.write(to_child, pending):]
        if not pending and not lines:
            os.close(to_child)
sys.stdout.buffer.write(screens)
sys.exit(child.wait())
`;

function run(program, mode, input) {
  return execFileSync('python3', ['-c', kDriver, program, mode], { input, maxBuffer: 1 << 30, timeout: 120000 });
}

const kCases = [
  { mode: 'trickle', name: 'answers that come one line at a time, when asked for' },
  { mode: 'narrow', name: 'screens taken a little at a time through a one-page pipe' },
];

for (const { mode, name } of kCases) {
  test(`under node, non-blocking pipes: ${name} give the native screens byte for byte`, () => {
    const input = answers(300);
    const web = run(path.join(site, 'node', 'torvanel'), mode, input);
    const linux = execFileSync(native, [], { input, maxBuffer: 1 << 30 });
    assert.ok(linux.length > 4 * 64 * 1024, 'the screens fill the pipe many times over');
    assert.ok(web.equals(linux), `${web.length} bytes under node, ${linux.length} natively`);
  });
}
