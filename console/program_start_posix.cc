/*
 * Runs the dialogue over standard input and output and returns 0 whichever ending runInFrame
 * carried out. The devices are locals of runWithStreams, so they are gone before startProgram's
 * own handler runs.
 */
#include "console/program_start_posix.h"

#include <unistd.h>

#include <csignal>
#include <new>

#include "console/console.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "console/redirected_keys.h"
#include "console/stream_io_posix.h"
#include "dialogue/dialogue_driver.h"

namespace torvanel {

namespace {

constexpr std::string_view kOutOfMemory = "\r\nOut of memory\r\n";

int runWithStreams() {
  FdByteSink output(STDOUT_FILENO);
  FdByteSource input(STDIN_FILENO);
  RedirectedKeys keys(input);
  Console console(&output, nullptr);
  PrinterChannel printer(posixPrinterDevice(), findFirstPrinter());
  console.attachPrinter(&printer);
  Dialogue dialogue{console, keys, printer, {}};
  const FrameDevices frame{console, printer, keys, false};
  runInFrame(frame, [&dialogue] { runProgram(dialogue); });
  output.flush();
  return 0;
}

}  // namespace

int startProgram() {
  // A reader that goes away must not kill the run: output errors are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return runWithStreams();
  } catch (const std::bad_alloc&) {
    // Reached when memory runs out beyond the frame's try, for instance while the devices are
    // built or the failure report is put together; a constant text needs no string.
    writeAll(STDOUT_FILENO, kOutOfMemory);
    return 0;
  }
}

}  // namespace torvanel
