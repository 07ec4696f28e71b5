#include "console/posix/program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <new>

#include "console/block_streams.h"
#include "console/memory_reserve.h"
#include "console/posix/line_mode_keys.h"
#include "console/posix/print_queue_cups.h"
#include "console/posix/printer_device.h"
#include "console/posix/stream_io.h"
#include "console/posix/terminal.h"
#include "console/redirected_keys.h"
#include "program/program_wiring.h"

namespace torvanel {

namespace {

constexpr std::string_view kOutOfMemory = "\r\nOut of memory\r\n";
constexpr std::string_view kTerminalFailure = "\r\nError during run-time initialization\r\n";

// The devices live on the heap, not on this frame: the blocks of the
// redirected streams (64 KiB each) would make a frame that a small stack
// limit cannot hold, and the stack, unlike the heap, cannot report that it
// ran out.
int run() {
  // The console is the terminal when the stream is one; decided once. A
  // terminal that cannot be drawn on (TERM unset, empty or dumb) is a stream.
  const bool drawable = terminalDrawable();
  const bool terminalIn = ::isatty(STDIN_FILENO) == 1;
  const bool terminalOut = ::isatty(STDOUT_FILENO) == 1;
  const bool consoleIn = drawable && terminalIn;
  const bool consoleOut = drawable && terminalOut;
  const auto terminal = std::make_unique<TerminalSession>();
  if ((consoleIn || consoleOut) && !terminal->begin(consoleIn, consoleOut)) {
    writeAll(STDOUT_FILENO, kTerminalFailure);
    return 0;
  }
  FdWriter outputStream(STDOUT_FILENO);
  const auto output = std::make_unique<BlockByteSink>(outputStream);
  // Keys from a file or a pipe beside the screen on the terminal: while they
  // keep the program waiting, a resize is still drawn at once.
  FdReader inputStream(STDIN_FILENO, consoleOut && !consoleIn ? terminal->presenter() : nullptr);
  const auto input = std::make_unique<BlockByteSource>(inputStream);
  const auto redirectedKeys = std::make_unique<RedirectedKeys>(*input);
  // A terminal used as a stream still has a keyboard, with its line mode.
  std::unique_ptr<LineModeKeys> lineModeKeys;
  if (!drawable && terminalIn) lineModeKeys = std::make_unique<LineModeKeys>(STDIN_FILENO, STDOUT_FILENO);
  KeyInput* const streamKeys = lineModeKeys ? static_cast<KeyInput*>(lineModeKeys.get()) : redirectedKeys.get();
  SleepingPause pause;
  // The stream unless the screen is the standard output itself, and the
  // terminal's screen where there is one to draw on.
  ConsoleDevices console = consoleOut ? ConsoleDevices{} : ConsoleDevices::stream(*output);
  if (ScreenPresenter* const screen = terminal->presenter()) console = console.withScreen(*screen);
  runWiredProgram({.console = console,
                   .keys = consoleIn ? *terminal->keyboard() : *streamKeys,
                   .printerDevice = posixPrinterDevice(),
                   .printerPath = findFirstPrinter(),
                   .printQueue = &cupsPrintQueue(),
                   .pause = pause,
                   // The key prompt is for a person at the terminal, drawn on or not.
                   .keyPrompt = terminalIn && terminalOut});
  output->flush();
  terminal->end();
  return 0;
}

}  // namespace

// A parent that closed one of the standard streams (`torvanel >&-`) leaves
// its number free, and the next file opened would take it: the printer or
// the terminal would then receive what is meant for that stream. Each closed
// one is opened on /dev/null first, lowest number first, so that each open
// lands on the number it fills.
void fillClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

int startProgram() {
  fillClosedStandardStreams();
  // A reader that goes away, or a file that reaches the size limit, must not
  // kill the run: the write fails instead, and output errors are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (!setAsideMemoryReserve()) {
    writeAll(STDOUT_FILENO, kOutOfMemory);
    return 0;
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    writeAll(STDOUT_FILENO, kOutOfMemory);
    return 0;
  }
}

}  // namespace torvanel
