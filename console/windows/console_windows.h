// The Windows console for one run: its modes, code pages, cursor and
// colours taken at start and given back at every ending; the screen model
// drawn on it through the same presenter as on a Linux terminal (the
// console reads VT sequences once asked to); the keys read from its input
// queue as key events; Ctrl+C and Ctrl+Break as the break key; a window
// closed, a logoff or a shutdown giving the console back before the
// program ends.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/devices.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"
#include "console/terminal_presenter.h"
#include "console/windows/console_keys_windows.h"

namespace torvanel {

// The screen model shown in the console's window. Each present writes the
// change in one WriteConsoleW; after a resize the whole view is drawn anew.
class ConsoleScreen final : public ScreenPresenter {
 public:
  // What a present writes, in UTF-8; by default to `output`. The window's
  // size is always read from `output`.
  using Writer = std::function<void(std::string_view utf8)>;
  explicit ConsoleScreen(HANDLE output, Writer writer = {});

  void present(ScreenModel& screen) override;
  // The window has a new size: taken, and the whole view drawn again from
  // the model as last presented.
  void redrawForNewSize();
  std::string endSequence() const { return presenter_.endSequence(); }

 private:
  friend class ConsoleSession;
  void readSize();
  void write(std::string_view utf8);

  HANDLE output_;
  Writer writer_;
  TerminalPresenter presenter_;
};

// Ctrl+Break reaches the program as a call of the control handler, and a
// console may put the same press into the input queue as a key event too
// (VK_CANCEL): one press then comes twice, in either order and with any
// delay between. Counting both would end the entry with the first and
// answer the key prompt with the second. Every press comes through one way
// or through both, so the presses so far are the larger of the two counts:
// only a rise of that is a press.
class BreakPresses {
 public:
  // The handler has reported `total` breaks so far: true when that is a press.
  bool handlerCalls(std::uint64_t total) {
    handler_ = total;
    return rose();
  }
  // A Ctrl+Break key event came from the queue: true when it is a press.
  bool keyEvent() {
    ++keys_;
    return rose();
  }

 private:
  bool rose() {
    const std::uint64_t presses = std::max(handler_, keys_);
    if (presses == counted_) return false;
    counted_ = presses;
    return true;
  }
  std::uint64_t handler_ = 0;
  std::uint64_t keys_ = 0;
  std::uint64_t counted_ = 0;
};

// The console's keys. A wait for a key also wakes for the break key that
// the control handler reports and for a new window size.
class ConsoleKeyboard final : public KeyInput {
 public:
  ConsoleKeyboard(HANDLE input, HANDLE breakEvent, ConsoleScreen* screen);

  // nullopt once the console's input cannot be read any more.
  std::optional<Key> readKey() override;
  bool keyWaiting() override;
  // Drops the keys typed so far, the break key's handler calls among them;
  // a new window size in the queue is still drawn.
  void discardTypedAhead() override;
  void waitForAnyKey() override { (void)readKey(); }

 private:
  // Reads the queue's events: keys for the decoder when `keep`, else dropped.
  void readEvents(bool keep);
  void takeHandlerBreaks(bool keep);
  void feedBreak();

  HANDLE input_;
  HANDLE breakEvent_;
  ConsoleScreen* screen_;
  KeyDecoder decoder_{true};
  ConsoleKeyTranslator translator_;
  BreakPresses breakPresses_;
  std::uint64_t handlerBreaksBefore_;  // the handler's count when this keyboard began
  bool ended_ = false;
};

class ConsoleSession {
 public:
  enum class Outcome : std::uint8_t {
    Ready,
    OldConsole,  // no VT sequences: older than Windows 10 version 1809
    Failed,      // the console's modes could not be read or set
  };

  // How the console's modes are set: the system's call, or, in a test, a
  // console that refuses what an older Windows refuses.
  using SetModeFunction = BOOL(WINAPI*)(HANDLE, DWORD);
  explicit ConsoleSession(SetModeFunction setMode = ::SetConsoleMode) : setMode_(setMode) {}
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Keys from the standard input when `consoleIn`; the screen on the
  // standard output when `consoleOut`, else (keys only) on the console's
  // own output, CONOUT$. Nothing is left changed unless Ready.
  Outcome begin(bool consoleIn, bool consoleOut);

  ConsoleScreen* presenter() { return screen_ ? &*screen_ : nullptr; }
  KeyInput* keyboard() { return keyboard_ ? &*keyboard_ : nullptr; }
  // Gives the console back: the presenter's end sequence, then the saved
  // modes, code pages, cursor and colours. Safe to call twice, and from the
  // control handler's thread.
  void end();

 private:
  struct Saved {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    UINT inputCodePage = 0;
    UINT outputCodePage = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 0;
  };
  bool save(HANDLE input, HANDLE output);
  void restore() const;

  SetModeFunction setMode_;
  Saved saved_;
  std::optional<ConsoleScreen> screen_;
  std::optional<ConsoleKeyboard> keyboard_;
  HANDLE ownedOutput_ = INVALID_HANDLE_VALUE;  // CONOUT$, when this session opened it
  HANDLE breakEvent_ = nullptr;
  bool active_ = false;
};

// The control handler every session registers: the break key for the
// keyboard; a window closed, a logoff or a shutdown give the console back
// and leave the end of the process to the system's own handler (FALSE).
BOOL WINAPI onConsoleControl(DWORD type);

// The standard handle `which` is the console: a character device that
// answers the console's own mode query (the NUL device does not).
bool isConsoleHandle(DWORD which);

}  // namespace torvanel
