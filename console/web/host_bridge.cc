#include "console/web/host_bridge.h"

#include <emscripten.h>

// The JavaScript halves. Each is a plain function of the module; only the
// page's key wait and its pause suspend the program (EM_ASYNC_JS,
// emscripten_sleep). Under node nothing suspends.

EM_JS(int, torvanelOnPage, (), { return Module.torvanelPage ? 1 : 0; });

// Copied out of the heap: the terminal parses what it is given later.
EM_JS(void, torvanelPageWrite, (const char* bytes, int size),
      { Module.torvanelPage.write(HEAPU8.slice(bytes, bytes + size)); });

EM_ASYNC_JS(int, torvanelPageWaitForInput, (int timeoutMs),
            { return (await Module.torvanelPage.waitForInput(timeoutMs)) ? 1 : 0; });

EM_JS(int, torvanelPageTakeInput, (char* buffer, int size), {
  const bytes = Module.torvanelPage.takeInput(size);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_JS(void, torvanelPageDiscardInput, (), { Module.torvanelPage.discardInput(); });
EM_JS(int, torvanelPageRows, (), { return Module.torvanelPage.rows(); });
EM_JS(int, torvanelPageColumns, (), { return Module.torvanelPage.columns(); });
EM_JS(int, torvanelPageTakeResized, (), { return Module.torvanelPage.takeResized() ? 1 : 0; });
EM_JS(void, torvanelPagePrint, (const char* bytes, int size),
      { Module.torvanelPage.print(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, torvanelPageEnded, (), { Module.torvanelPage.ended(); });

// Node's own file calls on descriptors 0 and 1. A non-blocking pipe's
// EAGAIN only says "not now" (-2: the caller waits and tries again); any
// other error ends the input as its end does.
EM_JS(int, torvanelNodeRead, (char* buffer, int size), {
  try {
    return require('fs').readSync(0, HEAPU8, buffer, size, null);
  } catch (e) {
    return e.code === 'EAGAIN' ? -2 : 0;
  }
});

// Returns how many bytes were taken, -2 for "not now", -1 for an error.
EM_JS(int, torvanelNodeWrite, (const char* bytes, int size), {
  try {
    return require('fs').writeSync(1, HEAPU8, bytes, size);
  } catch (e) {
    return e.code === 'EAGAIN' ? -2 : -1;
  }
});

// Rests the whole program for `ms` without giving node its event loop back:
// a redirected run has nothing else to do meanwhile, and a wait that does
// not suspend keeps the streams' callers (the whole console) out of the
// program's suspendable frames.
EM_JS(void, torvanelNodeRest, (int ms), { Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms); });

namespace torvanel::host {

namespace {

constexpr int kNotNow = -2;
// How long a non-blocking stream that said "not now" rests before the next
// try; node offers no wait for a descriptor to become ready.
constexpr int kNotNowPauseMs = 1;

int clampedSize(std::size_t size) {
  constexpr std::size_t kLargest = 1u << 30;
  return static_cast<int>(size < kLargest ? size : kLargest);
}

}  // namespace

bool onPage() { return torvanelOnPage() != 0; }

void pageWrite(std::string_view bytes) {
  if (!bytes.empty()) torvanelPageWrite(bytes.data(), clampedSize(bytes.size()));
}

bool pageWaitForInput(int timeoutMs) { return torvanelPageWaitForInput(timeoutMs) != 0; }

std::size_t pageTakeInput(char* buffer, std::size_t size) {
  return static_cast<std::size_t>(torvanelPageTakeInput(buffer, clampedSize(size)));
}

void pageDiscardInput() { torvanelPageDiscardInput(); }
int pageRows() { return torvanelPageRows(); }
int pageColumns() { return torvanelPageColumns(); }
bool pageTakeResized() { return torvanelPageTakeResized() != 0; }

void pagePrint(std::string_view bytes) {
  if (!bytes.empty()) torvanelPagePrint(bytes.data(), clampedSize(bytes.size()));
}

void pageEnded() { torvanelPageEnded(); }

void pagePause(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

std::size_t nodeRead(char* buffer, std::size_t size) {
  for (;;) {
    const int got = torvanelNodeRead(buffer, clampedSize(size));
    if (got != kNotNow) return got > 0 ? static_cast<std::size_t>(got) : 0;
    torvanelNodeRest(kNotNowPauseMs);
  }
}

std::size_t nodeWriteSome(std::string_view bytes) {
  for (;;) {
    const int written = torvanelNodeWrite(bytes.data(), clampedSize(bytes.size()));
    if (written != kNotNow) return written > 0 ? static_cast<std::size_t>(written) : 0;
    torvanelNodeRest(kNotNowPauseMs);
  }
}

}  // namespace torvanel::host
