#include "console/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/posix/stream_io.h"
#include "console/posix/terminal_signals.h"

namespace torvanel {

namespace {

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

// Waits up to `timeoutMs` (-1: for ever) for `fd` to be readable: ppoll's
// result. A resize or a continue while waiting wakes the wait up: `screen`
// (if any) is drawn again, then the wait goes on. The two signals are
// blocked but inside the wait, so none slips in between the look at the
// flags and the wait.
int waitReadable(int fd, int timeoutMs, TerminalScreen* screen) {
  const std::int64_t deadline = monotonicMs() + timeoutMs;
  const sigset_t waking = blockRepaintSignals();
  int ready = 0;
  for (;;) {
    if (screen != nullptr) screen->catchUp();
    const std::int64_t remaining = std::max<std::int64_t>(0, deadline - monotonicMs());
    const timespec wait{static_cast<time_t>(remaining / 1000), static_cast<long>(remaining % 1000) * 1000000};
    pollfd readable{fd, POLLIN, 0};
    ready = ::ppoll(&readable, 1, timeoutMs < 0 ? nullptr : &wait, &waking);
    if (ready >= 0 || errno != EINTR) break;
  }
  ::sigprocmask(SIG_SETMASK, &waking, nullptr);
  return ready;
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

}  // namespace

bool sameTerminal(int a, int b) {
  if (a < 0 || b < 0) return false;
  struct stat first {};
  struct stat second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

bool terminalDrawable() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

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

// The end sequence is published whole to the signal handlers, never cut.
static_assert(TerminalPresenter::kEndSequenceMaxSize <= kTerminalResetCapacity);

// ---- TerminalScreen ----

TerminalScreen::TerminalScreen(int fd, TerminalTraits traits) : fd_(fd), presenter_(traits) {
  readSize();
}

void TerminalScreen::readSize() {
  winsize size{};
  if (fd_ < 0 || ::ioctl(fd_, TIOCGWINSZ, &size) != 0) size = winsize{};
  presenter_.resize(size.ws_row, size.ws_col);
}

bool TerminalScreen::takeSignals() {
  if (!linkedToSession_) return false;
  const bool resized = takeTerminalResized();
  const bool continued = takeTerminalContinued();
  // The size may have changed while the program was stopped, too.
  if (resized || continued) readSize();
  return resized || continued;
}

// The reset for what is about to be shown is published before it is
// written: a signal in the middle of the write must find it (giving back a
// terminal that shows a little less than expected does no harm).
void TerminalScreen::present(ScreenModel& screen) {
  takeSignals();
  const std::string bytes = presenter_.compose(screen);
  if (linkedToSession_) publishTerminalReset(presenter_.endSequence());
  write(bytes);
}

bool TerminalScreen::catchUp() {
  if (!takeSignals()) return false;
  const std::string bytes = presenter_.redraw();
  publishTerminalReset(presenter_.endSequence());
  write(bytes);
  return true;
}

// The keys come from elsewhere (a pipe, a file) and may be slow to come:
// the screen must not wait for them to show a resize.
void TerminalScreen::untilReadable(int fd) { (void)waitReadable(fd, -1, this); }

void TerminalScreen::write(const std::string& bytes) const {
  // One write for the whole burst, repeated only for what a partial write or
  // a signal left over. A terminal left non-blocking by its owner is waited
  // on, as a blocking one would be: a burst given up half-way would leave
  // the screen unlike the model (a terminal stopped for good is ended by a
  // signal). A terminal that is gone takes nothing; that is ignored.
  if (fd_ >= 0 && !bytes.empty()) writeAll(fd_, bytes);
}

void TerminalScreen::finish() {
  write(presenter_.endSequence());
  fd_ = -1;
  linkedToSession_ = false;
}

// ---- TerminalKeyboard ----

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8, TerminalScreen* screen)
    : fd_(fd), decoder_(utf8), screen_(screen) {}

std::optional<Key> TerminalKeyboard::readKey() {
  for (;;) {
    if (auto key = decoder_.takeKey()) return key;
    if (ended_) return std::nullopt;
    if (!waitForBytes(decoder_.pendingWaitMs())) decoder_.timeout();
  }
}

// Waits up to `timeoutMs` (-1: for ever) for input and reads it; false when
// the time ran out with nothing read. The screen is drawn again meanwhile
// after a resize or a continue.
bool TerminalKeyboard::waitForBytes(int timeoutMs) {
  const int ready = waitReadable(fd_, timeoutMs, screen_);
  if (ready == 0) return false;
  if (ready > 0) {
    readAvailable();
  } else {
    markEnded();
  }
  return true;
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
  assert(!active_ && !terminalSignalsArmed());
  if (!enterRawMode(keyboardFd, screenFd)) return false;
  screenFd_ = screenFd;
  if (screenFd >= 0) {
    presenter_.emplace(screenFd, traits);
    presenter_->linkToSession();
  }
  if (keyboardFd >= 0) keyboard_.emplace(keyboardFd, traits.utf8, presenter_ ? &*presenter_ : nullptr);

  std::vector<RawTerminal> terminals;
  for (const auto& guard : guards_) {
    terminals.push_back(RawTerminal{guard->fd(), guard->savedSettings(), guard->rawSettings()});
  }
  armTerminalSignals(terminals, screenFd);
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

void TerminalSession::end() {
  if (!active_) return;
  active_ = false;
  if (presenter_) presenter_->finish();
  for (auto it = guards_.rbegin(); it != guards_.rend(); ++it) (*it)->restore();
  disarmTerminalSignals();
  guards_.clear();
  if (ownedFd_ >= 0) ::close(ownedFd_);
  ownedFd_ = -1;
}

}  // namespace torvanel
