// The real terminal: raw mode, drawing the screen model, reading keys.
//
// Control sequences this program sends to a terminal (ECMA-48 / xterm, the
// same in xterm, VTE, Konsole, tmux, screen and the Linux console):
//
//   CSI 0;37;40 m     light grey on black, set before erasing so the erase
//                     fills with black
//   CSI H CSI 2 J     home and clear the whole screen
//   CSI 1;n r         scrolling region rows 1 to n (the window, all rows but
//                     the last); it homes the cursor
//   CSI ? 7 l         autowrap off: the program's own column-81 rule ends lines
//   CSI ? 25 l / h    hide / show the cursor
//   CSI r ; c H       cursor position (CSI r H, CSI H when column or both are 1)
//   CSI n C / CSI n D cursor forward / back on the same row
//   CR, BS, LF        column 1, back one column, down one row (LF on the
//                     window's bottom row scrolls the window; the last row stays)
//   CSI 4 SP q        underline cursor, for overwrite (DECSCUSR)
//   CSI 2 SP q        block cursor, for insert
//   CSI ? 2 c / 4 c   the same two shapes on the Linux console (underline and
//                     lower half), which has no DECSCUSR
//   BEL               the bell
// and, giving the terminal back at the end or on a signal:
//   CSI 0 m, CSI r, CSI r ; c H to the program's cursor, CSI ? 25 h,
//   CSI 0 SP q (CSI ? 0 c on the Linux console), CSI ? 7 h.
// Screen cells are sent as their code page 437 glyphs in UTF-8, or as ASCII
// with '?' for every other code when the locale is not UTF-8: no code that a
// cell holds, typed or not, reaches the terminal as a control.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"

struct termios;

namespace torvanel {

// What the terminal understands, taken from the platform at start.
struct TerminalTraits {
  bool utf8 = true;           // the locale's character set is UTF-8
  bool linuxConsole = false;  // TERM=linux: cursor shape with CSI ? N c
};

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

// Draws a screen model on a terminal. The first present sets the terminal up
// (colours, clear, scrolling region, autowrap off, cursor hidden); each later
// one sends only the change from what it last drew: the window scrolled by
// line feeds as often as the model scrolled, the changed cells, the bells,
// then the cursor in its shape, with the cursor hidden while cells are drawn.
// Everything of one present goes out in one write; write errors are ignored
// (a terminal that is gone shows nothing).
class TerminalPresenter final : public ScreenPresenter {
 public:
  // `fd` is the terminal to write to (-1: compose only, for tests).
  TerminalPresenter(int fd, TerminalTraits traits);

  void present(ScreenModel& screen) override;
  // The bytes present() writes, without writing them. Takes the bells.
  std::string compose(ScreenModel& screen);

  // The terminal's content is unknown (it was given back for a while): the
  // next present sets it up and draws everything.
  void invalidate();
  // Draws again at once what was last drawn, the set-up included.
  void repaint();
  // After a stop and continue of the program (SIGCONT while a session is
  // active): repaints and returns true.
  bool repaintIfContinued();

  // The bytes that give the terminal back: default colours, no scrolling
  // region, the cursor at the program's cursor and shown in the user's
  // shape, autowrap on. Empty when nothing was ever drawn.
  std::string endSequence() const;

 private:
  friend class TerminalSession;

  // What the screen shows, or is to show.
  struct Picture {
    int rows = 0;
    int columns = 0;
    std::vector<std::uint8_t> cells;
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::Underline;
    std::uint64_t scrollCount = 0;
  };
  struct Position {
    int row = 0;  // 0: not known
    int column = 0;
    bool operator==(const Position&) const = default;
  };

  static Picture pictureOf(const ScreenModel& screen);
  std::string composePicture(const Picture& target, int bells);
  void setUp(std::string& out, const Picture& target);
  void scrollWindow(std::string& out, std::uint64_t scrollCount);
  void drawRow(std::string& out, const Picture& target, int row);
  void placeCursor(std::string& out, const Picture& target);
  void hideForDrawing(std::string& out);
  void moveTo(std::string& out, int row, int column);
  void appendGlyph(std::string& out, std::uint8_t code) const;
  std::size_t glyphSize(std::uint8_t code) const;
  std::uint8_t& shownCell(int row, int column);
  void write(const std::string& bytes) const;
  void publish() const;

  int fd_;
  TerminalTraits traits_;
  bool setUp_ = false;
  bool linkedToSession_ = false;  // publishes its end sequence for signals
  Picture shown_;                 // what the terminal shows
  Position at_;                   // where the terminal's cursor stands
  bool cursorOn_ = false;         // the terminal's cursor is visible
  std::optional<CursorShape> shapeOn_;  // nullopt: the user's own shape
};

// The keyboard of a terminal in raw mode. Reads what is there with poll and
// read and decodes it; a lone Esc is told from a sequence by a short wait.
class TerminalKeyboard final : public KeyInput {
 public:
  // How long the next byte may take: after a lone ESC, and inside a
  // sequence or a UTF-8 character once it has begun.
  static constexpr int kEscapeWaitMs = 40;
  static constexpr int kSequenceWaitMs = 150;

  // `screen`, if given, is repainted when the program was stopped and
  // continued while waiting for a key.
  TerminalKeyboard(int fd, bool utf8, TerminalPresenter* screen = nullptr);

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
  TerminalPresenter* screen_;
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
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGABRT give the terminal back (its
// settings, then the end sequence of what was last drawn) and the process
// dies of the signal. SIGTSTP gives it back and stops; SIGCONT takes raw mode
// again (when in the foreground) and repaints everything. Only one session
// may be active at a time.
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

  ScreenPresenter* presenter() { return presenter_ ? &*presenter_ : nullptr; }
  KeyInput* keyboard() { return keyboard_ ? &*keyboard_ : nullptr; }
  // The screen terminal's size, at most 25 x 80 (25 x 80 when unknown).
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Gives every terminal back: the end sequence, then the saved settings;
  // the signal handlers are removed. Safe to call twice; the destructor
  // calls it.
  void end();

 private:
  bool enterRawMode(int keyboardFd, int screenFd);
  void readSize(int fd);

  std::vector<std::unique_ptr<RawModeGuard>> guards_;
  std::optional<TerminalPresenter> presenter_;
  std::optional<TerminalKeyboard> keyboard_;
  int screenFd_ = -1;
  int ownedFd_ = -1;  // /dev/tty, when this session opened it
  int rows_ = ScreenModel::kRows;
  int columns_ = ScreenModel::kColumns;
  bool active_ = false;
};

}  // namespace torvanel
