/*
 * Runs a program on a pseudo-terminal and keeps both the bytes it wrote and the screen they draw,
 * which libvterm emulates. Reading goes through readOnce(): it appends to output_, feeds the
 * screen and sends the terminal's replies back to the program. The waiting methods and send() call
 * it with short timeouts, and between such calls nothing is read, so a program with much to write
 * can stall. closed_ tells that the program's side of the terminal is gone, and status_ holds its
 * wait status once it is reaped; the two can happen in either order.
 */
#include "tests/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace torvanel {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit. Part milliseconds are cut
// off, so 0.9 ms left gives 0.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Each byte after the first carries six bits. U+2500 takes the three-byte branch: 0xE0 | 2, 0x80 |
// 0x14 and 0x80 | 0 give E2 94 80.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The program's environment: this process's, with the options' variables
// put in place of any of the same name.
std::vector<std::string> childEnvironment(const PtySession::Options& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      // The "=" is part of the comparison, so an option named TERM replaces "TERM=..." but leaves
      // "TERMINFO=..." alone.
      replaced = replaced || text.substr(0, name.size() + 1) == name + "=";
    }
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : options.environment) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged until
// execve has used them. The null at the end marks the end of the list for execve.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// ---- VtermScreen ----

struct VtermCallbacks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape_ = value->number;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtermScreen*>(user)->bells_;
    return 1;
  }
  // Called as a line scrolls off the top of the screen. The line is counted and its cells are not
  // kept.
  static int pushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<VtermScreen*>(user)->scrolledOff_;
    return 1;
  }
};

namespace {
// libvterm keeps a pointer to this table, not a copy, so it must live as long as any screen. A
// null entry is an event nobody follows here.
const VTermScreenCallbacks kScreenCallbacks{
    nullptr,                       // damage
    nullptr,                       // moverect
    nullptr,                       // movecursor
    VtermCallbacks::setTermProp,   // settermprop
    VtermCallbacks::bell,          // bell
    nullptr,                       // resize
    VtermCallbacks::pushLine,      // sb_pushline
    nullptr,                       // sb_popline
};
}  // namespace

// The callbacks are set before the reset, so that the cursor properties the reset announces reach
// the fields. libvterm keeps `this` as the callbacks' user data, so the object must stay at its
// address.
VtermScreen::VtermScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

// Rows and columns count from 1 here and from 0 in libvterm, so (1, 1) is VTermPos{0, 0}. A cell
// never written holds 0 and reads as a space, and only the first code point of a cell is returned.
char32_t VtermScreen::cellCharacter(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

bool VtermScreen::cellIsGreyOnBlack(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Only palette colours match: a cell given the same shades as RGB values is not a match. The
  // kind is tested first because idx has a meaning only for an indexed colour.
  return VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == 7 &&
         VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0;
}

// Every column adds a character, trailing blanks included. The string can have more bytes than the
// row has columns, so a byte offset in it is not a column.
std::string VtermScreen::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) appendUtf8(text, cellCharacter(row, column));
  return text;
}

// Row 0 means any row. Rows are searched one by one, so text that wraps onto the next row is not
// found.
bool VtermScreen::showsText(std::string_view text, int row) const {
  if (row != 0) return rowText(row).find(text) != std::string::npos;
  for (int r = 1; r <= rows_; ++r) {
    if (rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

int VtermScreen::cursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row + 1;
}

int VtermScreen::cursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col + 1;
}

// Reading removes the replies from libvterm's buffer, so each is sent once. The loop goes on until
// 0 bytes come back, since there may be more than one buffer full.
std::string VtermScreen::takeReplies() {
  std::string replies;
  char buffer[256];
  while (const size_t n = vterm_output_read(vt_, buffer, sizeof buffer)) replies.append(buffer, n);
  return replies;
}

// ---- PtySession ----

PtySession::PtySession(std::vector<std::string> argv) : PtySession(std::move(argv), Options{}) {}

PtySession::PtySession(std::vector<std::string> argv, Options options)
    : screen_(options.rows, options.columns) {
  // Everything the child needs is made before the fork: after it, only
  // exec and _exit.
  if (options.measurePeakMemory) {
    // mkstemp fills in the X's and creates the file. Only its name is needed, as the time command
    // opens it itself.
    char report[] = "/tmp/torvanel-peak-XXXXXX";
    const int fd = ::mkstemp(report);
    if (fd < 0) return;
    ::close(fd);
    peakMemoryReport_ = report;
    // The time command now leads argv, so pid_ will be its process, with the program as its child.
    argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakMemoryReport_});
  }
  std::vector<std::string> environment = childEnvironment(options);
  std::vector<char*> envp = pointersTo(environment);
  std::vector<char*> args = pointersTo(argv);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // forkpty gives the child the slave as its controlling terminal and standard streams. The size
  // goes in with the call, so the program finds it right from its first query.
  const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid == 0) {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) {
    master_ = -1;
    return;
  }
  pid_ = pid;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once the child is reaped its pid may belong to another process, so the kill is only for one
  // whose status is not yet known.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (!peakMemoryReport_.empty()) std::remove(peakMemoryReport_.c_str());
}

std::optional<long> PtySession::peakMemoryKiB() const {
  // The report is written when the program ends, so there is no answer before the exit has been
  // reaped.
  if (peakMemoryReport_.empty() || !status_) return std::nullopt;
  // "%M" on the last line; a line before it says how the program ended
  // when that was not exit status 0.
  std::ifstream report(peakMemoryReport_);
  std::string line, last;
  while (std::getline(report, line)) {
    if (!line.empty()) last = line;
  }
  char* end = nullptr;
  const long kib = std::strtol(last.c_str(), &end, 10);
  // The whole line must be a number: "5120" gives 5120, while a last line of words stops strtol
  // early and gives nothing.
  if (last.empty() || *end != '\0') return std::nullopt;
  return kib;
}

// The master does not block, so a full terminal queue shows as EAGAIN or a partial write, and the
// rest is tried again for up to 5 seconds. Bytes still left then are dropped without a report.
void PtySession::send(std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty() && !closed_ && Clock::now() < deadline) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      readOnce(10);  // the program may wait for its output to be read
    }
  }
}

// Makes a single write and reads nothing, so the program's output stays queued. The terminal may
// take fewer bytes than given, hence the count.
std::size_t PtySession::sendUnread(std::string_view bytes) {
  const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// False means only that the program's side is closed. A timeout or an interrupted call returns
// true, so callers that loop need a deadline of their own.
bool PtySession::readOnce(int waitMs) {
  if (closed_) return false;
  pollfd readable{master_, POLLIN, 0};
  if (::poll(&readable, 1, waitMs) <= 0) return true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      const std::string_view bytes(buffer, static_cast<size_t>(n));
      output_.append(bytes);
      screen_.feed(bytes);
      const std::string replies = screen_.takeReplies();
      // A program that asks the terminal something, such as the cursor position, may wait for this
      // answer before it goes on.
      if (!replies.empty() && ::write(master_, replies.data(), replies.size()) < 0) {
        // The program is gone; its end is seen by the next read.
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // EIO (or end of file): every descriptor of the program's side is closed.
    closed_ = true;
    return false;
  }
}

// The emulated screen changes size first, and the ioctl then signals the program, so what it
// redraws lands on a screen of the new size. The garble goes to the screen alone, not to output_,
// and stays visible until the program draws over it.
void PtySession::resize(int rows, int columns, std::string_view garble) {
  screen_.resize(rows, columns);
  screen_.feed(garble);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::pump(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  // readOnce returns as soon as something arrives, so it is repeated until the time is up or the
  // terminal closes.
  while (Clock::now() < deadline && readOnce(millisecondsUntil(deadline))) {
  }
}

// Text already on the screen counts at once. The screen is looked at only between reads, so text
// drawn and overwritten within one read is missed. The check on the way out catches text that came
// with the last read.
bool PtySession::waitForText(std::string_view text, std::chrono::milliseconds timeout, int row) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (screen_.showsText(text, row)) return true;
    if (Clock::now() >= deadline || !readOnce(std::min(millisecondsUntil(deadline), 50))) {
      return screen_.showsText(text, row);
    }
  }
}

// Strictly more than `bytes`: with 100, the wait ends when the 101st byte is in. Take the output's
// size before the action whose answer is awaited.
bool PtySession::waitForOutputPast(std::size_t bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (output_.size() <= bytes) {
    if (Clock::now() >= deadline || !readOnce(std::min(millisecondsUntil(deadline), 50))) {
      return output_.size() > bytes;
    }
  }
  return true;
}

bool PtySession::waitForRawMode(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto raw = [this] {
    const std::optional<termios> settings = terminalSettings();
    // Both line editing and echo must be off; with either still on, the mode does not count as
    // raw.
    return settings && (settings->c_lflag & (ICANON | ECHO)) == 0;
  };
  // The modes change without a byte written: asked again every millisecond.
  while (!raw()) {
    if (Clock::now() >= deadline || !readOnce(std::min(millisecondsUntil(deadline), 1))) return raw();
  }
  return true;
}

// Counts bytes the program has written that nobody has read here yet. A terminal that cannot be
// asked also gives 0.
std::size_t PtySession::unreadOutput() const {
  int count = 0;
  if (master_ < 0 || ::ioctl(master_, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

std::optional<long> systemCallOf(pid_t pid) {
  // "number arguments..." while blocked in a call, "running" (or nothing,
  // for a process that is gone) otherwise.
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  // The kernel writes -1 for a process blocked outside a system call, and "running" fails to parse
  // as a number; both give no value.
  if (!(call >> number) || number < 0) return std::nullopt;
  return number;
}

// Looks at least once, even with a limit of zero. True holds for the moment of the look, as the
// process may since have left the call.
bool waitUntilInSystemCall(pid_t pid, std::initializer_list<long> calls,
                           std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const std::optional<long> now = systemCallOf(pid);
    if (now && std::find(calls.begin(), calls.end(), *now) != calls.end()) return true;
    if (Clock::now() >= deadline) return false;
    // Asked again at once would only keep a processor from the process.
    ::usleep(200);
  }
}

// On Linux the master reports the modes of the slave, so these are the settings the program has
// made.
std::optional<termios> PtySession::terminalSettings() const {
  termios settings{};
  if (master_ < 0 || ::tcgetattr(master_, &settings) != 0) return std::nullopt;
  return settings;
}

// A child can be waited for only once, so a known status ends this early. Without `wait`, a
// running child makes waitpid return 0 and status_ stays empty.
void PtySession::reap(bool wait) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) status_ = status;
}

std::optional<int> PtySession::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Both the exit and the close are awaited, so that the last output has been read. Reading goes
  // on meanwhile because the program may be blocked writing.
  while (!status_ || !closed_) {
    if (Clock::now() >= deadline) return std::nullopt;
    if (!closed_) {
      readOnce(std::min(millisecondsUntil(deadline), 50));
    } else {
      ::usleep(5000);
    }
    reap(false);
  }
  // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS: exit code 3 is
  // 768 here.
  return status_;
}

// Leaves the output unread, unlike waitForExit, so a program that blocks on a full terminal runs
// into the timeout and gives no value.
std::optional<int> PtySession::waitForExitUnread(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_ && Clock::now() < deadline) {
    ::usleep(2000);
    reap(false);
  }
  return status_;
}

}  // namespace torvanel
