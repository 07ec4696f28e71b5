// The signals a terminal program must answer, for one terminal session.
//
// Every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGABRT, the user, timer, limit and real-time signals, and the
// faults SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) gives the terminal
// back (its settings, then the end sequence of what was last drawn, written
// with a bounded wait so that a terminal that has stopped reading cannot keep
// the program alive) and the process dies of the signal. SIGTSTP gives it back
// and stops; SIGCONT takes raw mode again (when in the foreground) and asks
// for a repaint; SIGWINCH asks for the new size to be taken and the whole
// view drawn again. None restarts an interrupted call, so that a wait for a
// key wakes up to repaint.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace torvanel {

// A terminal the session put into raw mode: what to give back, what to take
// again after a stop.
struct RawTerminal {
  int fd;
  termios saved;
  termios raw;
};

// The handlers, for the terminals (at most two) and the screen's descriptor
// (-1 for none). Only one session may have them at a time.
void armTerminalSignals(std::span<const RawTerminal> terminals, int screenFd);
// Back to the dispositions found when armed.
void disarmTerminalSignals();
bool terminalSignalsArmed();

// The bytes a handler writes to give the screen back (the end sequence of
// what is drawn now); at most kTerminalResetCapacity, kept where a handler
// can reach them without allocating.
inline constexpr std::size_t kTerminalResetCapacity = 64;
void publishTerminalReset(std::string_view bytes);

// Whether raw mode was taken back after a stop, or the terminal was resized,
// since the last call.
bool takeTerminalContinued();
bool takeTerminalResized();

// Blocks SIGWINCH and SIGCONT, so that a caller can look at the two flags
// above and then wait with ppoll on the returned mask without missing one.
sigset_t blockRepaintSignals();

// Milliseconds of the monotonic clock; safe inside a signal handler.
std::int64_t monotonicMs();

// How long a handler waits for a terminal to take the reset bytes.
inline constexpr int kResetWaitMs = 250;

}  // namespace torvanel
