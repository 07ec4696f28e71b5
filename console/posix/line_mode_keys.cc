#include "console/posix/line_mode_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

#include "console/posix/terminal.h"

namespace torvanel {

namespace {

// Ctrl+C as a byte: the break key of a redirected input.
constexpr int kBreakByte = 3;

volatile sig_atomic_t breakTyped = 0;
bool answering = false;
struct sigaction previousInterrupt {};

// The line mode's SIGINT comes from the kernel (SI_KERNEL); one that
// another process sent (kill: SI_USER, sigqueue, tgkill) ends the program,
// as it does on a drawn terminal. Nothing of the terminal is changed here
// to be given back.
void onInterrupt(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_KERNEL) {
    breakTyped = 1;
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
  ::raise(sig);
}

bool takeBreak() {
  if (breakTyped == 0) return false;
  breakTyped = 0;
  return true;
}

}  // namespace

// A shell that started the program with SIGINT ignored (in the background,
// without job control) keeps it ignored: no Ctrl+C is the program's then.
LineModeKeys::LineModeKeys(int fd, int outputFd)
    : fd_(fd), outputIsTheTerminal_(sameTerminal(fd, outputFd)), source_(fd), keys_(source_) {
  assert(!answering);
  breakTyped = 0;
  ::sigaction(SIGINT, nullptr, &previousInterrupt);
  if (previousInterrupt.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_sigaction = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait for a line wakes up
  ::sigaction(SIGINT, &action, nullptr);
  answering = true;
}

LineModeKeys::~LineModeKeys() {
  // Its signal handlers go first: they give back the ones found, this among them.
  keyPromptSession_.reset();
  if (answering) ::sigaction(SIGINT, &previousInterrupt, nullptr);
  answering = false;
}

void LineModeKeys::discardTypedAhead() {
  ::tcflush(fd_, TCIFLUSH);
  source_.drop();
  breakTyped = 0;
}

// With the signals answered as on a drawn terminal meanwhile: an ending
// signal gives the line mode back.
void LineModeKeys::beginKeyPrompt() {
  if (keyPromptSession_) return;
  auto session = std::make_unique<TerminalSession>();
  if (session->beginOn(fd_, -1, traitsFromEnvironment())) keyPromptSession_ = std::move(session);
}

// A terminal that cannot be set has no key to wait for. The line mode is
// given back after the key.
void LineModeKeys::waitForAnyKey() {
  beginKeyPrompt();
  if (!keyPromptSession_) return;
  keyPromptSession_->keyboard()->discardTypedAhead();
  keyPromptSession_->keyboard()->waitForAnyKey();
  keyPromptSession_.reset();
}

bool LineModeKeys::lineModeShowsEntry() const {
  termios settings{};
  return outputIsTheTerminal_ && ::tcgetattr(fd_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

int LineModeKeys::Source::readByte() {
  for (;;) {
    if (takeBreak()) {
      drop();
      return kBreakByte;
    }
    if (!ahead_.empty()) return ahead_.takeByte();
    if (ended_) return -1;
    fill();
  }
}

bool LineModeKeys::Source::byteWaiting() {
  if (!ahead_.empty() || ended_ || breakTyped != 0) return true;
  pollfd request{fd_, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0;
}

// Waits for the line mode's next line with SIGINT let through only inside
// the wait, so that a break typed just before it is not slept through, and
// reads it; returns without bytes when the wait was interrupted.
void LineModeKeys::Source::fill() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigset_t waking;
  ::sigprocmask(SIG_BLOCK, &interrupt, &waking);
  if (breakTyped != 0) {
    ::sigprocmask(SIG_SETMASK, &waking, nullptr);
    return;
  }
  pollfd readable{fd_, POLLIN, 0};
  const int ready = ::ppoll(&readable, 1, nullptr, &waking);
  ::sigprocmask(SIG_SETMASK, &waking, nullptr);
  if (ready < 0) {
    if (errno != EINTR) ended_ = true;
    return;
  }
  const ssize_t got = ::read(fd_, block_, sizeof block_);
  if (got > 0) {
    ahead_.refill(block_, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The end of the input (Ctrl+D at the start of a line), or a terminal
    // that is gone.
    ended_ = true;
  }
}

}  // namespace torvanel
