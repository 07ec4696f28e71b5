#include "console/posix/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace torvanel {

namespace {

// What the handlers need, kept where they can reach it. A handler may only
// use async-signal-safe calls (tcsetattr, write, poll, fcntl, clock_gettime,
// sigaction, sigprocmask, raise), so everything is copied here beforehand.
// The reset bytes change with the cursor after every present; they are
// written into the spare of two buffers and then switched to, so a handler
// always finds a whole one.
constexpr int kMaxTerminals = 2;
constexpr std::size_t kResetCapacity = kTerminalResetCapacity;

struct SignalState {
  RawTerminal terminals[kMaxTerminals] = {};
  int count = 0;
  int screenFd = -1;
  char reset[2][kResetCapacity] = {};
  std::size_t resetSize[2] = {0, 0};
  volatile sig_atomic_t resetIndex = 0;
  volatile sig_atomic_t active = 0;     // a session has the terminal
  volatile sig_atomic_t continued = 0;  // raw mode was taken back after a stop
  volatile sig_atomic_t resized = 0;    // the terminal changed its size
};

SignalState state;

// Every signal whose default action ends the process gives the terminal back
// first: the asked-for endings (a kill, a hang-up, the interrupt and quit
// keys), the limits of the system (CPU time, timers), the signals another
// program may send for its own reasons (SIGUSR1, SIGIO, the real-time ones),
// and the faults (a bad address, a stack overflow, an abort). SIGPIPE and
// SIGXFSZ are ignored for the whole run instead: a write that meets a closed
// reader or the file-size limit fails with an error, which output ignores.
// Then the stop, the continue and the resize.
constexpr std::array kEndingSignals{
    SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGIO,     SIGSYS,  SIGTRAP, SIGBUS,  SIGSEGV, SIGFPE,  SIGILL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr std::array kSessionSignals{SIGTSTP, SIGCONT, SIGWINCH};

// The signals handled, filled in when armed: the list above and the
// real-time signals, whose numbers the C library decides at run time.
int handledSignals[NSIG];
int handledCount = 0;
struct sigaction previousActions[NSIG];

// A handler for a stack overflow cannot run on the stack that overflowed: the
// ending signals run on a stack of their own.
alignas(16) char alternateStack[64 * 1024];
stack_t previousAlternateStack;
bool alternateStackSet = false;

void listHandledSignals() {
  handledCount = 0;
  for (const int sig : kEndingSignals) handledSignals[handledCount++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && handledCount < NSIG - static_cast<int>(kSessionSignals.size()); ++sig) {
    handledSignals[handledCount++] = sig;
  }
  for (const int sig : kSessionSignals) handledSignals[handledCount++] = sig;
}

// Writes what the terminal takes within kResetWaitMs. The descriptor is made
// non-blocking for the while (a blocking write to a terminal nobody reads
// never returns) and its flags are put back.
void writeWithBoundedWait(int fd, const char* bytes, std::size_t size) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::int64_t deadline = monotonicMs() + kResetWaitMs;
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const std::int64_t left = deadline - monotonicMs();
    if (n == 0 || errno != EAGAIN || left <= 0) break;
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(left));
  }
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
}

void giveBackFromSignal() {
  if (state.active == 0) return;
  // Last taken, first given back, as at the normal end: two descriptors may
  // reach one terminal (standard input and /dev/tty), and then the second
  // saved the raw settings of the first. The settings go first: they are
  // given back even when the reset bytes cannot be.
  for (int i = state.count - 1; i >= 0; --i) {
    ::tcsetattr(state.terminals[i].fd, TCSANOW, &state.terminals[i].saved);
  }
  const int index = state.resetIndex;
  if (state.screenFd >= 0) {
    writeWithBoundedWait(state.screenFd, state.reset[index], state.resetSize[index]);
  }
}

// Raw mode again after a stop, unless the program goes on in the background
// (setting a terminal from the background would stop it once more).
void takeBackAfterStop() {
  if (state.active == 0) return;
  bool taken = false;
  for (int i = 0; i < state.count; ++i) {
    // A terminal that is not the controlling one has no foreground (-1).
    const pid_t foreground = ::tcgetpgrp(state.terminals[i].fd);
    if (foreground != -1 && foreground != ::getpgrp()) continue;
    ::tcsetattr(state.terminals[i].fd, TCSANOW, &state.terminals[i].raw);
    taken = true;
  }
  if (taken) state.continued = 1;
}

void setDisposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < handledCount; ++i) sigaddset(&action.sa_mask, handledSignals[i]);
  // No SA_RESTART: a wait for a key wakes up.
  action.sa_flags = alternateStackSet && handler != SIG_DFL ? SA_ONSTACK : 0;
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

void onResizeSignal(int) { state.resized = 1; }

void (*handlerFor(int sig))(int) {
  if (sig == SIGTSTP) return onStopSignal;
  if (sig == SIGCONT) return onContinueSignal;
  if (sig == SIGWINCH) return onResizeSignal;
  return onEndingSignal;
}

bool takeFlag(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

// A signal the program was started with ignored stays ignored (a job started
// in the background by a shell without job control ignores SIGINT); the
// continue and the resize are the session's own business.
void armTerminalSignals(std::span<const RawTerminal> terminals, int screenFd) {
  state.count = 0;
  for (const RawTerminal& terminal : terminals.first(std::min<std::size_t>(terminals.size(), kMaxTerminals))) {
    state.terminals[state.count++] = terminal;
  }
  state.screenFd = screenFd;
  publishTerminalReset({});
  state.continued = 0;
  state.resized = 0;
  state.active = 1;
  listHandledSignals();
  stack_t own{};
  own.ss_sp = alternateStack;
  own.ss_size = sizeof alternateStack;
  alternateStackSet = ::sigaltstack(&own, &previousAlternateStack) == 0;
  for (int i = 0; i < handledCount; ++i) {
    const int sig = handledSignals[i];
    ::sigaction(sig, nullptr, &previousActions[i]);
    if (previousActions[i].sa_handler == SIG_IGN && sig != SIGCONT && sig != SIGWINCH) continue;
    setDisposition(sig, handlerFor(sig));
  }
}

void disarmTerminalSignals() {
  state.active = 0;
  for (int i = 0; i < handledCount; ++i) ::sigaction(handledSignals[i], &previousActions[i], nullptr);
  if (alternateStackSet) ::sigaltstack(&previousAlternateStack, nullptr);
  alternateStackSet = false;
}

bool terminalSignalsArmed() { return state.active != 0; }

void publishTerminalReset(std::string_view bytes) {
  const int next = 1 - state.resetIndex;
  // Never longer for the presenter's end sequence (checked where it is
  // published); the cut only keeps a wrong caller inside the buffer.
  const std::size_t size = std::min(bytes.size(), kResetCapacity);
  if (size > 0) std::memcpy(state.reset[next], bytes.data(), size);  // an empty view may hold no pointer
  state.resetSize[next] = size;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.resetIndex = next;
}

bool takeTerminalContinued() { return takeFlag(state.continued); }

bool takeTerminalResized() { return takeFlag(state.resized); }

sigset_t blockRepaintSignals() {
  sigset_t repaint;
  sigemptyset(&repaint);
  sigaddset(&repaint, SIGWINCH);
  sigaddset(&repaint, SIGCONT);
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &repaint, &previous);
  return previous;
}

std::int64_t monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace torvanel
