// A real terminal for tests: a libvterm screen that is fed the bytes a
// program writes, and a pseudo-terminal session that runs a program on a pty
// of 25 x 80 and shows its output on such a screen, as a person would see it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace torvanel {

// libvterm's screen, UTF-8, with the terminal's answers and properties kept.
// Rows and columns are 1-based here, as on the program's screen.
class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  // The terminal takes a new size, as a window that is resized does.
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The character in a cell; an empty cell is a blank.
  char32_t cellCharacter(int row, int column) const;
  // Whether a cell is light grey (7) on black (0), by palette index.
  bool cellIsGreyOnBlack(int row, int column) const;
  // A row as UTF-8 text, every column included (empty cells as blanks).
  std::string rowText(int row) const;
  // Whether `text` stands on the row (0: on any row).
  bool showsText(std::string_view text, int row = 0) const;

  int cursorRow() const;
  int cursorColumn() const;
  bool cursorVisible() const { return cursorVisible_; }
  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar.
  int cursorShape() const { return cursorShape_; }
  int bellCount() const { return bells_; }
  // Lines scrolled off the top of the whole screen.
  int linesScrolledOff() const { return scrolledOff_; }
  // What the terminal answered to queries (device status and the like).
  std::string takeReplies();

 private:
  friend struct VtermCallbacks;

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  int bells_ = 0;
  int scrolledOff_ = 0;
};

// A program running on a pseudo-terminal. Its output is read whenever the
// session waits, so the program never blocks on a full pty.
class PtySession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    // Set in the program's environment on top of this process's own.
    std::vector<std::pair<std::string, std::string>> environment{
        {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
    // Runs the program under GNU time, which reports the peak memory of the
    // program alone: a child forked from this test process would count the
    // test's own pages, copied by the fork, as the program's.
    bool measurePeakMemory = false;
  };

  // Starts argv[0] (a path) with the arguments; started() says whether it ran.
  explicit PtySession(std::vector<std::string> argv);
  PtySession(std::vector<std::string> argv, Options options);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Types bytes at the keyboard, in one write (escape sequences stay whole).
  void send(std::string_view bytes);
  // Types what the terminal takes now without reading the program's output
  // (a terminal that has stopped reading); how many bytes it took.
  std::size_t sendUnread(std::string_view bytes);
  // The window resized: the screen takes the size (and then `garble`, as
  // terminals that reflow or clear their cells on a resize do), then the
  // program's terminal does (and the program gets SIGWINCH).
  void resize(int rows, int columns, std::string_view garble = {});
  // Bytes the screen shows as if another program had written them to it.
  void showOnScreen(std::string_view bytes) { screen_.feed(bytes); }
  // Reads the program's output for `duration`.
  void pump(std::chrono::milliseconds duration);
  // Reads until `text` stands on `row` (0: anywhere) or the time is up.
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout, int row = 0);
  // Reads until the program has written more than `bytes` bytes in all
  // (output().size() once was `bytes`) or the time is up; whether it had.
  bool waitForOutputPast(std::size_t bytes, std::chrono::milliseconds timeout);
  // Reads until the terminal is in raw mode (no line editing, no echo) or
  // the time is up; whether it is.
  bool waitForRawMode(std::chrono::milliseconds timeout);

  std::string rowText(int row) const { return screen_.rowText(row); }
  int cursorRow() const { return screen_.cursorRow(); }
  int cursorColumn() const { return screen_.cursorColumn(); }
  bool cursorVisible() const { return screen_.cursorVisible(); }
  int cursorShape() const { return screen_.cursorShape(); }
  int bellCount() const { return screen_.bellCount(); }
  const VtermScreen& screen() const { return screen_; }
  // The most memory the program held (its peak resident set), in KiB, as
  // GNU time reported it once the program ended; nullopt without a report
  // (not asked for in the options, or not yet ended).
  std::optional<long> peakMemoryKiB() const;
  // Every byte the program wrote.
  const std::string& output() const { return output_; }
  // The bytes the program wrote that this side has not read yet.
  std::size_t unreadOutput() const;

  // The terminal's modes as the program set them (tcgetattr of the master).
  std::optional<termios> terminalSettings() const;

  // Reads until the program has exited and closed the terminal; its wait
  // status, or nullopt when the time ran out.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // Waits for the program to end without reading its output, as a terminal
  // that has stopped reading; its wait status, or nullopt.
  std::optional<int> waitForExitUnread(std::chrono::milliseconds timeout);

 private:
  // Reads what is there within `waitMs`; false once the terminal is closed.
  bool readOnce(int waitMs);
  void reap(bool wait);

  VtermScreen screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;  // the program's side of the pty is gone
  std::optional<int> status_;
  std::string peakMemoryReport_;  // GNU time's report file, when measured
  std::string output_;
};

// The system call a process sits in (its number, as <sys/syscall.h> names
// it), from /proc; nullopt while it runs on a processor or once it is gone.
std::optional<long> systemCallOf(pid_t pid);

// Waits until the process sits in one of `calls`, within `limit`; false if
// it never did (or ended). A condition to wait for, where a fixed sleep would
// only guess how long the process takes to get there.
bool waitUntilInSystemCall(pid_t pid, std::initializer_list<long> calls,
                           std::chrono::milliseconds limit);

}  // namespace torvanel
