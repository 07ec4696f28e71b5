// The real terminal: raw mode, the screen drawn on it, the keys read from
// it, and the session that ties them together for one run. The bytes of the
// screen are composed by TerminalPresenter; the signals are answered by the
// handlers of terminal_signals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"
#include "console/posix/stream_io.h"
#include "console/terminal_presenter.h"

struct termios;

namespace torvanel {

// Whether TERM names a terminal that can be drawn on: not unset, not empty,
// not "dumb". Otherwise the terminal is used as a stream.
bool terminalDrawable();

// Whether two descriptors reach the same terminal device.
bool sameTerminal(int a, int b);

// The locale's character set and TERM, as this process found them.
TerminalTraits traitsFromEnvironment();

// The terminal's own settings, saved once and put back on every path. enter()
// switches to raw mode: no canonical mode, echo, signal keys, flow control,
// IEXTEN, CR/NL translation or output processing; 8-bit characters; reads
// return as soon as one byte is there.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd);
  ~RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

  // False when the settings cannot be read or written; nothing is changed.
  bool enter();
  // Back to the saved settings; nothing when not in raw mode, so twice is fine.
  void restore();
  bool raw() const { return raw_; }
  int fd() const { return fd_; }
  // Both settings, for the signal handlers (valid after a successful enter()).
  const termios& savedSettings() const { return *saved_; }
  const termios& rawSettings() const { return *rawSettings_; }

 private:
  int fd_;
  std::unique_ptr<termios> saved_;
  std::unique_ptr<termios> rawSettings_;
  bool raw_ = false;
};

// The screen model drawn on a terminal. Each present first catches up with
// what signals reported (a resize: the new size and the whole view drawn
// again; a stop and continue: everything drawn again), then writes the
// change in one write; write errors are ignored (a terminal that is gone
// shows nothing).
//
// As an InputWait it keeps the screen drawn while a piped input is waited for.
class TerminalScreen final : public ScreenPresenter, public InputWait {
 public:
  // `fd` is the terminal to write to; its size is read at once.
  TerminalScreen(int fd, TerminalTraits traits);

  void present(ScreenModel& screen) override;
  // After a resize or a stop and continue: the whole view drawn again, at
  // once, from the model as last presented (which is the model, while the
  // program waits for a key). True when it drew.
  bool catchUp();
  void untilReadable(int fd) override;

  const TerminalPresenter& presenter() const { return presenter_; }

  // From now on each present publishes the sequence that undoes what is
  // drawn, for the signal handlers that give the terminal back.
  void linkToSession() { linkedToSession_ = true; }
  // Writes that sequence and stops drawing: still a presenter, it draws
  // nothing more and publishes nothing.
  void finish();

 private:
  // Takes what the signal handlers reported; true when anything was.
  bool takeSignals();
  void readSize();
  void write(const std::string& bytes) const;

  int fd_;
  TerminalPresenter presenter_;
  bool linkedToSession_ = false;  // publishes its end sequence for signals
};

// The keyboard of a terminal in raw mode. Reads what is there with poll and
// read and decodes it; a lone Esc is told from a sequence by a short wait.
class TerminalKeyboard final : public KeyInput {
 public:
  // `screen`, if given, is drawn again when the terminal was resized, or
  // the program stopped and continued, while waiting for a key.
  TerminalKeyboard(int fd, bool utf8, TerminalScreen* screen = nullptr);

  // nullopt once the terminal is gone (end of file, or EIO after a hangup).
  std::optional<Key> readKey() override;
  bool keyWaiting() override;
  // tcflush of the typed-ahead input, and every byte and key already read.
  void discardTypedAhead() override;
  void waitForAnyKey() override;

 private:
  bool waitForBytes(int timeoutMs);
  void readAvailable();
  void markEnded();

  int fd_;
  KeyDecoder decoder_;
  TerminalScreen* screen_;
  bool ended_ = false;
};

// The terminal for one run of the program: raw mode on every terminal
// involved, the screen presenter and the keyboard, the signal handlers that
// give the terminal back, and the restore at the end.
//
// - Standard input and output both terminals: keys from standard input, the
//   screen on standard output.
// - Only standard output a terminal: the screen there; no keyboard (the
//   input is a file, read elsewhere), but raw mode all the same, so that
//   typing on the terminal does not echo into the screen.
// - Only standard input a terminal: keys from it, and the typed entry drawn
//   on /dev/tty (no presenter when that cannot be opened).
// - Neither: nothing at all.
//
// The signals are answered as terminal_signals describes. Only one
// session may be active at a time.
class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // On the standard streams, with the traits of the environment. False when
  // a terminal's settings cannot be read or written; nothing is changed then.
  bool begin(bool consoleIn, bool consoleOut);
  // The same on given terminals: keys from `keyboardFd`, the screen on
  // `screenFd` (-1 for none of either). Used by begin() and by tests.
  bool beginOn(int keyboardFd, int screenFd, TerminalTraits traits);

  TerminalScreen* presenter() { return presenter_ ? &*presenter_ : nullptr; }
  KeyInput* keyboard() { return keyboard_ ? &*keyboard_ : nullptr; }
  // Gives every terminal back: the end sequence, then the saved settings;
  // the signal handlers are removed. Safe to call twice; the destructor
  // calls it.
  void end();

 private:
  bool enterRawMode(int keyboardFd, int screenFd);

  std::vector<std::unique_ptr<RawModeGuard>> guards_;
  std::optional<TerminalScreen> presenter_;
  std::optional<TerminalKeyboard> keyboard_;
  int screenFd_ = -1;
  int ownedFd_ = -1;  // /dev/tty, when this session opened it
  bool active_ = false;
};

}  // namespace torvanel
