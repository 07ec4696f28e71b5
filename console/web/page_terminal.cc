#include "console/web/page_terminal.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "console/web/host_bridge.h"

namespace torvanel {

namespace {

// UTF-8 on the page: xterm.js sends every typed character in it and draws
// the code page 437 glyphs from it. The page's terminal is not the Linux
// console, so the cursor shapes go as DECSCUSR.
TerminalTraits pageTraits() { return TerminalTraits{.utf8 = true, .linuxConsole = false}; }

}  // namespace

// ---- PageScreen ----

PageScreen::PageScreen() : presenter_(pageTraits(), host::pageRows(), host::pageColumns()) {}

bool PageScreen::takeResize() {
  if (ended_ || !host::pageTakeResized()) return false;
  presenter_.resize(host::pageRows(), host::pageColumns());
  return true;
}

void PageScreen::present(ScreenModel& screen) {
  if (ended_) return;
  takeResize();
  host::pageWrite(presenter_.compose(screen));
}

bool PageScreen::catchUp() {
  if (!takeResize()) return false;
  host::pageWrite(presenter_.redraw());
  return true;
}

void PageScreen::end() {
  if (ended_) return;
  host::pageWrite(presenter_.endSequence());
  ended_ = true;
}

// ---- PageKeyboard ----

PageKeyboard::PageKeyboard(PageScreen* screen) : decoder_(true), screen_(screen) {}

std::optional<Key> PageKeyboard::readKey() {
  for (;;) {
    if (auto key = decoder_.takeKey()) return key;
    if (!waitForBytes(decoder_.pendingWaitMs())) decoder_.timeout();
  }
}

// Waits up to `timeoutMs` (-1: for ever) for typed bytes and takes them;
// false when the time ran out with nothing typed. A resize while waiting
// draws the screen again, and the wait goes on for the time that is left.
bool PageKeyboard::waitForBytes(int timeoutMs) {
  const double deadline = emscripten_get_now() + timeoutMs;
  for (;;) {
    if (screen_ != nullptr) screen_->catchUp();
    if (takeTyped()) return true;
    int remaining = -1;
    if (timeoutMs >= 0) {
      remaining = static_cast<int>(std::max(0.0, deadline - emscripten_get_now()));
      if (remaining == 0) return false;
    }
    host::pageWaitForInput(remaining);
  }
}

// Feeds the decoder every byte typed so far; whether there was any.
bool PageKeyboard::takeTyped() {
  std::array<char, 256> bytes;
  bool took = false;
  for (;;) {
    const std::size_t got = host::pageTakeInput(bytes.data(), bytes.size());
    if (got == 0) return took;
    decoder_.feed(std::string_view(bytes.data(), got));
    took = true;
  }
}

bool PageKeyboard::keyWaiting() {
  if (decoder_.hasKey() || decoder_.pendingWait() != KeyDecoder::Wait::None) return true;
  takeTyped();
  return decoder_.hasKey() || decoder_.pendingWait() != KeyDecoder::Wait::None;
}

void PageKeyboard::discardTypedAhead() {
  host::pageDiscardInput();
  decoder_.reset();
}

void PageKeyboard::waitForAnyKey() { (void)readKey(); }

void PagePause::wait(std::chrono::milliseconds length) {
  host::pagePause(static_cast<int>(length.count()));
}

}  // namespace torvanel
