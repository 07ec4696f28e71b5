#include "console/terminal_posix.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"

namespace torvanel {

namespace {

// ---- Sequences ----

constexpr std::string_view kSetColours = "\x1b[0;37;40m";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kDefaultColours = "\x1b[0m";
constexpr std::string_view kResetRegion = "\x1b[r";
constexpr std::string_view kUnderlineShape = "\x1b[4 q";
constexpr std::string_view kBlockShape = "\x1b[2 q";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kLinuxUnderlineShape = "\x1b[?2c";
constexpr std::string_view kLinuxLowerHalfShape = "\x1b[?4c";
constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";

// Unchanged cells between two changed ones are written again when that
// costs no more than the shortest cursor move over them (CSI n C).
constexpr std::size_t kBridgeBytes = 3;

std::string cursorPosition(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  if (column == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string cursorSideways(int columns) {
  const std::string count = std::abs(columns) == 1 ? "" : std::to_string(std::abs(columns));
  return "\x1b[" + count + (columns > 0 ? "C" : "D");
}

// ---- Writing ----

// One write for the whole text, repeated only for what a partial write or a
// signal left over. A terminal that is gone takes nothing; that is ignored.
void writeToTerminal(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, 1000) <= 0) return;
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// ---- What the signal handlers need, kept where they can reach it ----
//
// A handler may only use async-signal-safe calls: tcsetattr, write, sigaction,
// sigprocmask, raise. So the saved settings and the end sequence are copied
// here beforehand. The end sequence changes with the cursor after every
// present; it is written into the spare of two buffers and then switched to,
// so a handler always finds a whole one.

constexpr int kMaxTerminals = 2;
constexpr std::size_t kResetCapacity = 64;

struct SignalTerminal {
  int fds[kMaxTerminals] = {-1, -1};
  termios saved[kMaxTerminals] = {};
  termios raw[kMaxTerminals] = {};
  int count = 0;
  int screenFd = -1;
  char reset[2][kResetCapacity] = {};
  std::size_t resetSize[2] = {0, 0};
  volatile sig_atomic_t resetIndex = 0;
  volatile sig_atomic_t active = 0;     // a session has the terminal
  volatile sig_atomic_t continued = 0;  // raw mode was taken back after a stop
};

SignalTerminal signalTerminal;

// The ending signals, then the stop and the continue.
constexpr std::array kHandledSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTSTP, SIGCONT};
std::array<struct sigaction, kHandledSignals.size()> previousActions;

void publishReset(std::string_view bytes) {
  const int next = 1 - signalTerminal.resetIndex;
  const std::size_t size = std::min(bytes.size(), kResetCapacity);
  if (size > 0) std::memcpy(signalTerminal.reset[next], bytes.data(), size);  // an empty view may hold no pointer
  signalTerminal.resetSize[next] = size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  signalTerminal.resetIndex = next;
}

bool takeContinued() {
  if (signalTerminal.continued == 0) return false;
  signalTerminal.continued = 0;
  return true;
}

void writeFromSignal(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void giveBackFromSignal() {
  if (signalTerminal.active == 0) return;
  // Last taken, first given back, as at the normal end: two descriptors may
  // reach one terminal (standard input and /dev/tty), and then the second
  // saved the raw settings of the first.
  for (int i = signalTerminal.count - 1; i >= 0; --i) {
    ::tcsetattr(signalTerminal.fds[i], TCSANOW, &signalTerminal.saved[i]);
  }
  const int index = signalTerminal.resetIndex;
  if (signalTerminal.screenFd >= 0) {
    writeFromSignal(signalTerminal.screenFd, signalTerminal.reset[index],
                    signalTerminal.resetSize[index]);
  }
}

// Raw mode again after a stop, unless the program goes on in the background
// (setting a terminal from the background would stop it once more).
void takeBackAfterStop() {
  if (signalTerminal.active == 0) return;
  bool taken = false;
  for (int i = 0; i < signalTerminal.count; ++i) {
    // A terminal that is not the controlling one has no foreground (-1).
    const pid_t foreground = ::tcgetpgrp(signalTerminal.fds[i]);
    if (foreground != -1 && foreground != ::getpgrp()) continue;
    ::tcsetattr(signalTerminal.fds[i], TCSANOW, &signalTerminal.raw[i]);
    taken = true;
  }
  if (taken) signalTerminal.continued = 1;
}

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key wakes up
  ::sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void onEndingSignal(int sig) {
  const int savedErrno = errno;
  giveBackFromSignal();
  setDisposition(sig, SIG_DFL);
  unblock(sig);
  ::raise(sig);
  errno = savedErrno;
}

void onStopSignal(int) {
  const int savedErrno = errno;
  giveBackFromSignal();
  // Without the unblock the stop would be delivered to this handler again.
  setDisposition(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  ::raise(SIGTSTP);
  // Continued (or never stopped, in an orphaned process group).
  setDisposition(SIGTSTP, onStopSignal);
  takeBackAfterStop();
  errno = savedErrno;
}

void onContinueSignal(int) {
  const int savedErrno = errno;
  takeBackAfterStop();
  errno = savedErrno;
}

void (*handlerFor(int sig))(int) {
  if (sig == SIGTSTP) return onStopSignal;
  if (sig == SIGCONT) return onContinueSignal;
  return onEndingSignal;
}

// A signal the program was started with ignored stays ignored (a job started
// in the background by a shell without job control ignores SIGINT).
void installHandlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    const int sig = kHandledSignals[i];
    ::sigaction(sig, nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN && sig != SIGCONT) continue;
    setDisposition(sig, handlerFor(sig));
  }
}

void removeHandlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i], &previousActions[i], nullptr);
  }
}

// ---- Raw mode ----

termios rawFrom(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP |
                                        IXOFF | IXANY);
  raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool sameTerminal(int a, int b) {
  if (a < 0 || b < 0) return false;
  struct stat first {};
  struct stat second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

bool localeIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::int64_t monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

TerminalTraits traitsFromEnvironment() {
  TerminalTraits traits;
  traits.utf8 = localeIsUtf8();
  const char* term = std::getenv("TERM");
  traits.linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  return traits;
}

// ---- RawModeGuard ----

RawModeGuard::RawModeGuard(int fd) : fd_(fd) {}

RawModeGuard::~RawModeGuard() { restore(); }

bool RawModeGuard::enter() {
  if (!saved_) {
    termios current{};
    if (::tcgetattr(fd_, &current) != 0) return false;
    saved_ = std::make_unique<termios>(current);
    rawSettings_ = std::make_unique<termios>(rawFrom(current));
  }
  // TCSAFLUSH: keys typed before the program was ready are dropped.
  if (::tcsetattr(fd_, TCSAFLUSH, rawSettings_.get()) != 0) return false;
  raw_ = true;
  return true;
}

void RawModeGuard::restore() {
  if (!raw_) return;
  // TCSANOW: what was written is already past the line discipline, and a
  // terminal whose reader is gone must not block the end.
  ::tcsetattr(fd_, TCSANOW, saved_.get());
  raw_ = false;
}

// ---- TerminalPresenter ----

TerminalPresenter::TerminalPresenter(int fd, TerminalTraits traits) : fd_(fd), traits_(traits) {}

TerminalPresenter::Picture TerminalPresenter::pictureOf(const ScreenModel& screen) {
  Picture picture;
  picture.rows = screen.rows();
  picture.columns = screen.columns();
  picture.cells.reserve(static_cast<std::size_t>(picture.rows * picture.columns));
  for (int row = 1; row <= picture.rows; ++row) {
    const std::string text = screen.rowText(row);
    picture.cells.insert(picture.cells.end(), text.begin(), text.end());
  }
  picture.cursorRow = screen.cursorRow();
  picture.cursorColumn = screen.cursorColumn();
  picture.cursorVisible = screen.cursorVisible();
  picture.cursorShape = screen.cursorShape();
  picture.scrollCount = screen.scrollCount();
  return picture;
}

void TerminalPresenter::present(ScreenModel& screen) {
  if (linkedToSession_ && takeContinued()) invalidate();
  write(compose(screen));
  if (linkedToSession_) publish();
}

std::string TerminalPresenter::compose(ScreenModel& screen) {
  const int bells = screen.takeBells();
  return composePicture(pictureOf(screen), bells);
}

std::string TerminalPresenter::composePicture(const Picture& target, int bells) {
  std::string out;
  if (!setUp_ || shown_.rows != target.rows || shown_.columns != target.columns) {
    setUp(out, target);
  }
  scrollWindow(out, target.scrollCount);
  for (int row = 1; row <= target.rows; ++row) drawRow(out, target, row);
  out.append(static_cast<std::size_t>(std::max(bells, 0)), '\a');
  placeCursor(out, target);
  shown_.cursorRow = target.cursorRow;
  shown_.cursorColumn = target.cursorColumn;
  shown_.cursorVisible = target.cursorVisible;
  shown_.cursorShape = target.cursorShape;
  return out;
}

void TerminalPresenter::setUp(std::string& out, const Picture& target) {
  out += kSetColours;
  out += kClear;
  out += "\x1b[1;" + std::to_string(target.rows - 1) + "r";
  out += kAutowrapOff;
  out += kHideCursor;
  shown_ = Picture{};
  shown_.rows = target.rows;
  shown_.columns = target.columns;
  shown_.cells.assign(target.cells.size(), ' ');
  shown_.scrollCount = target.scrollCount;
  at_ = Position{1, 1};  // the scrolling region homes the cursor
  cursorOn_ = false;
  setUp_ = true;
}

// The model scrolled its window: the terminal does the same with line feeds
// on the window's bottom row, and only what then differs is drawn.
void TerminalPresenter::scrollWindow(std::string& out, std::uint64_t scrollCount) {
  if (scrollCount <= shown_.scrollCount) {
    shown_.scrollCount = scrollCount;
    return;
  }
  const int window = shown_.rows - 1;
  const std::uint64_t scrolled = scrollCount - shown_.scrollCount;
  const int lines = scrolled >= static_cast<std::uint64_t>(window) ? window : static_cast<int>(scrolled);
  hideForDrawing(out);
  moveTo(out, window, at_.row == window ? at_.column : 1);
  out.append(static_cast<std::size_t>(lines), '\n');
  const auto width = static_cast<std::size_t>(shown_.columns);
  const auto windowEnd = shown_.cells.begin() + static_cast<std::ptrdiff_t>(window * width);
  std::copy(shown_.cells.begin() + static_cast<std::ptrdiff_t>(lines * width), windowEnd,
            shown_.cells.begin());
  std::fill(windowEnd - static_cast<std::ptrdiff_t>(lines * width), windowEnd, std::uint8_t{' '});
  shown_.scrollCount = scrollCount;
}

// Writes the runs of changed cells of one row, each after one cursor move.
void TerminalPresenter::drawRow(std::string& out, const Picture& target, int row) {
  const int columns = target.columns;
  const std::uint8_t* wanted = &target.cells[static_cast<std::size_t>((row - 1) * columns)];
  const auto differs = [&](int column) { return wanted[column - 1] != shownCell(row, column); };
  int column = 1;
  while (column <= columns) {
    if (!differs(column)) {
      ++column;
      continue;
    }
    int last = column;
    for (int next = column + 1; next <= columns;) {
      if (differs(next)) {
        last = next++;
        continue;
      }
      std::size_t gapBytes = 0;
      int after = next;
      for (; after <= columns && !differs(after); ++after) gapBytes += glyphSize(wanted[after - 1]);
      if (after > columns || gapBytes > kBridgeBytes) break;
      next = after;
    }
    hideForDrawing(out);
    moveTo(out, row, column);
    for (int c = column; c <= last; ++c) {
      appendGlyph(out, wanted[c - 1]);
      shownCell(row, c) = wanted[c - 1];
    }
    // With autowrap off the cursor sticks at the right edge of an 80-column
    // terminal but not of a wider one: its place is not known.
    at_ = last < columns ? Position{row, last + 1} : Position{};
    column = last + 1;
  }
}

void TerminalPresenter::placeCursor(std::string& out, const Picture& target) {
  if (!target.cursorVisible) {
    if (cursorOn_) out += kHideCursor;
    cursorOn_ = false;
    return;
  }
  moveTo(out, target.cursorRow, std::min(target.cursorColumn, target.columns));
  if (shapeOn_ != target.cursorShape) {
    const bool underline = target.cursorShape == CursorShape::Underline;
    if (traits_.linuxConsole) {
      out += underline ? kLinuxUnderlineShape : kLinuxLowerHalfShape;
    } else {
      out += underline ? kUnderlineShape : kBlockShape;
    }
    shapeOn_ = target.cursorShape;
  }
  if (!cursorOn_) out += kShowCursor;
  cursorOn_ = true;
}

void TerminalPresenter::hideForDrawing(std::string& out) {
  if (cursorOn_) out += kHideCursor;
  cursorOn_ = false;
}

// The shortest way there from where the cursor stands: CR, backspaces, CR LF, LF,
// a sideways move, writing the cells in between again, or a full position.
void TerminalPresenter::moveTo(std::string& out, int row, int column) {
  const Position target{row, column};
  if (at_ == target) return;
  std::string best = cursorPosition(row, column);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (at_.row == row && at_.column > 0) {
    if (column == 1) consider("\r");
    if (column < at_.column) consider(std::string(static_cast<std::size_t>(at_.column - column), '\b'));
    consider(cursorSideways(column - at_.column));
    if (column > at_.column) {
      std::string cells;
      for (int c = at_.column; c < column; ++c) appendGlyph(cells, shownCell(row, c));
      consider(cells);
    }
  }
  // A line feed above the window's bottom row moves down without scrolling.
  if (at_.row > 0 && row == at_.row + 1 && row < shown_.rows) {
    if (column == 1) consider("\r\n");
    if (column == at_.column) consider("\n");
  }
  out += best;
  at_ = target;
}

void TerminalPresenter::appendGlyph(std::string& out, std::uint8_t code) const {
  if (traits_.utf8) {
    out += cp437Utf8(code);
  } else {
    out += code >= 32 && code <= 126 ? static_cast<char>(code) : '?';
  }
}

std::size_t TerminalPresenter::glyphSize(std::uint8_t code) const {
  return traits_.utf8 ? cp437Utf8(code).size() : 1;
}

std::uint8_t& TerminalPresenter::shownCell(int row, int column) {
  return shown_.cells[static_cast<std::size_t>((row - 1) * shown_.columns + column - 1)];
}

void TerminalPresenter::invalidate() {
  setUp_ = false;
  shapeOn_.reset();
}

void TerminalPresenter::repaint() {
  if (!setUp_) return;
  const Picture target = shown_;
  invalidate();
  write(composePicture(target, 0));
  if (linkedToSession_) publish();
}

bool TerminalPresenter::repaintIfContinued() {
  if (!linkedToSession_ || !takeContinued()) return false;
  repaint();
  return true;
}

std::string TerminalPresenter::endSequence() const {
  if (!setUp_) return {};
  std::string out;
  out += kDefaultColours;
  out += kResetRegion;
  out += cursorPosition(shown_.cursorRow, std::min(shown_.cursorColumn, shown_.columns));
  out += kShowCursor;
  out += traits_.linuxConsole ? kLinuxDefaultShape : kDefaultShape;
  out += kAutowrapOn;
  return out;
}

void TerminalPresenter::write(const std::string& bytes) const {
  if (fd_ >= 0 && !bytes.empty()) writeToTerminal(fd_, bytes);
}

void TerminalPresenter::publish() const { publishReset(endSequence()); }

// ---- TerminalKeyboard ----

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8, TerminalPresenter* screen)
    : fd_(fd), decoder_(utf8), screen_(screen) {}

std::optional<Key> TerminalKeyboard::readKey() {
  for (;;) {
    if (auto key = decoder_.takeKey()) return key;
    if (ended_) return std::nullopt;
    int timeoutMs = -1;
    switch (decoder_.pendingWait()) {
      case KeyDecoder::Wait::None:
        break;
      case KeyDecoder::Wait::Escape:
        timeoutMs = kEscapeWaitMs;
        break;
      case KeyDecoder::Wait::Sequence:
        timeoutMs = kSequenceWaitMs;
        break;
    }
    if (!waitForBytes(timeoutMs)) decoder_.timeout();
  }
}

// Waits up to `timeoutMs` (-1: for ever) for input and reads it; false when
// the time ran out with nothing read.
bool TerminalKeyboard::waitForBytes(int timeoutMs) {
  const std::int64_t deadline = monotonicMs() + timeoutMs;
  for (;;) {
    const int remaining =
        timeoutMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - monotonicMs()));
    pollfd readable{fd_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, remaining);
    if (ready > 0) {
      readAvailable();
      return true;
    }
    if (ready == 0) return false;
    if (errno != EINTR) {
      markEnded();
      return true;
    }
    // A signal: after a stop the screen is drawn anew before waiting on.
    if (screen_ != nullptr) screen_->repaintIfContinued();
  }
}

void TerminalKeyboard::readAvailable() {
  char bytes[256];
  const ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    markEnded();
  }
}

void TerminalKeyboard::markEnded() {
  ended_ = true;
  decoder_.timeout();  // what came before the end still counts
}

bool TerminalKeyboard::keyWaiting() {
  if (decoder_.hasKey() || decoder_.pendingWait() != KeyDecoder::Wait::None) return true;
  if (ended_) return false;
  pollfd readable{fd_, POLLIN, 0};
  if (::poll(&readable, 1, 0) > 0) readAvailable();
  return decoder_.hasKey() || decoder_.pendingWait() != KeyDecoder::Wait::None;
}

void TerminalKeyboard::discardTypedAhead() {
  ::tcflush(fd_, TCIFLUSH);
  decoder_.reset();
}

void TerminalKeyboard::waitForAnyKey() { (void)readKey(); }

// ---- TerminalSession ----

TerminalSession::TerminalSession() = default;

TerminalSession::~TerminalSession() { end(); }

bool TerminalSession::begin(bool consoleIn, bool consoleOut) {
  if (!consoleIn && !consoleOut) return true;
  const TerminalTraits traits = traitsFromEnvironment();
  int screenFd = STDOUT_FILENO;
  if (!consoleOut) {
    // Only the keys come from a terminal: the entry is drawn on it all the same.
    ownedFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    screenFd = ownedFd_;
  }
  if (beginOn(consoleIn ? STDIN_FILENO : -1, screenFd, traits)) return true;
  if (ownedFd_ >= 0) ::close(ownedFd_);
  ownedFd_ = -1;
  return false;
}

bool TerminalSession::beginOn(int keyboardFd, int screenFd, TerminalTraits traits) {
  assert(!active_ && signalTerminal.active == 0);
  if (!enterRawMode(keyboardFd, screenFd)) return false;
  readSize(screenFd >= 0 ? screenFd : keyboardFd);
  screenFd_ = screenFd;
  if (screenFd >= 0) {
    presenter_.emplace(screenFd, traits);
    presenter_->linkedToSession_ = true;
  }
  if (keyboardFd >= 0) keyboard_.emplace(keyboardFd, traits.utf8, presenter_ ? &*presenter_ : nullptr);

  signalTerminal.count = 0;
  for (const auto& guard : guards_) {
    signalTerminal.fds[signalTerminal.count] = guard->fd();
    signalTerminal.saved[signalTerminal.count] = guard->savedSettings();
    signalTerminal.raw[signalTerminal.count] = guard->rawSettings();
    ++signalTerminal.count;
  }
  signalTerminal.screenFd = screenFd;
  publishReset({});
  signalTerminal.continued = 0;
  signalTerminal.active = 1;
  installHandlers();
  active_ = true;
  return true;
}

// Raw mode on each terminal involved, once per device: standard input and
// standard output are usually the same terminal.
bool TerminalSession::enterRawMode(int keyboardFd, int screenFd) {
  std::vector<int> fds;
  if (keyboardFd >= 0) fds.push_back(keyboardFd);
  if (screenFd >= 0 && !sameTerminal(keyboardFd, screenFd)) fds.push_back(screenFd);
  for (int fd : fds) {
    auto guard = std::make_unique<RawModeGuard>(fd);
    if (!guard->enter()) {
      guards_.clear();  // each restores its terminal
      return false;
    }
    guards_.push_back(std::move(guard));
  }
  return true;
}

void TerminalSession::readSize(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  rows_ = std::clamp(static_cast<int>(size.ws_row), 2, ScreenModel::kRows);
  columns_ = std::min(static_cast<int>(size.ws_col), ScreenModel::kColumns);
}

void TerminalSession::end() {
  if (!active_) return;
  active_ = false;
  if (presenter_) {
    presenter_->write(presenter_->endSequence());
    // Still the Console's presenter, but it draws nothing any more.
    presenter_->fd_ = -1;
    presenter_->linkedToSession_ = false;
  }
  for (auto it = guards_.rbegin(); it != guards_.rend(); ++it) (*it)->restore();
  signalTerminal.active = 0;
  removeHandlers();
  guards_.clear();
  if (ownedFd_ >= 0) ::close(ownedFd_);
  ownedFd_ = -1;
}

}  // namespace torvanel
