// The Windows console for one run: its modes, code pages, cursor and
// colours taken at start and given back at every ending; the screen model
// drawn on it through the same presenter as on a Linux terminal (the
// console reads VT sequences once asked to); the keys read from its input
// queue as key events; Ctrl+C and Ctrl+Break as the break key; a window
// closed, a logoff or a shutdown giving the console back before the
// program ends.
#pragma once

#include <windows.h>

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
  explicit ConsoleScreen(HANDLE output);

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
  TerminalPresenter presenter_;
};

// The console's keys. A wait for a key also wakes for the break key that
// the control handler reports and for a new window size.
class ConsoleKeyboard final : public KeyInput {
 public:
  ConsoleKeyboard(HANDLE input, HANDLE breakEvent, ConsoleScreen* screen);

  // nullopt once the console's input cannot be read any more.
  std::optional<Key> readKey() override;
  bool keyWaiting() override;
  void discardTypedAhead() override;
  void waitForAnyKey() override { (void)readKey(); }

 private:
  void readEvents();

  HANDLE input_;
  HANDLE breakEvent_;
  ConsoleScreen* screen_;
  KeyDecoder decoder_{true};
  ConsoleKeyTranslator translator_;
  bool ended_ = false;
};

class ConsoleSession {
 public:
  enum class Outcome : std::uint8_t {
    Ready,
    OldConsole,  // no VT sequences: older than Windows 10 version 1809
    Failed,      // the console's modes could not be read or set
  };

  ConsoleSession() = default;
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

  Saved saved_;
  std::optional<ConsoleScreen> screen_;
  std::optional<ConsoleKeyboard> keyboard_;
  HANDLE ownedOutput_ = INVALID_HANDLE_VALUE;  // CONOUT$, when this session opened it
  HANDLE breakEvent_ = nullptr;
  bool active_ = false;
};

// The standard handle `which` is the console: a character device that
// answers the console's own mode query (the NUL device does not).
bool isConsoleHandle(DWORD which);

}  // namespace torvanel
