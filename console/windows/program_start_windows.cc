#include "console/windows/program_start_windows.h"

#include <windows.h>

#include <new>
#include <string_view>

#include "console/block_streams.h"
#include "console/program_frame.h"
#include "console/redirected_keys.h"
#include "console/windows/console_windows.h"
#include "console/windows/printer_windows.h"
#include "console/windows/stream_io_windows.h"
#include "program/program_wiring.h"

namespace torvanel {

namespace {

constexpr std::string_view kOutOfMemory = "\r\nOut of memory\r\n";
constexpr std::string_view kConsoleFailure = "\r\nError during run-time initialization\r\n";
constexpr std::string_view kOldConsole = "\r\nTORVANEL needs Windows 10 version 1809 or later\r\n";

// A standard handle that the parent did not give (a GUI parent, or a
// closed one) reads as an ended input and takes writes as a closed pipe.
HANDLE standardHandle(DWORD which) { return ::GetStdHandle(which); }

int run() {
  // The console is the standard handle when it is one; decided once.
  const bool consoleIn = isConsoleHandle(STD_INPUT_HANDLE);
  const bool consoleOut = isConsoleHandle(STD_OUTPUT_HANDLE);
  const HANDLE outputHandle = standardHandle(STD_OUTPUT_HANDLE);
  ConsoleSession session;
  switch (session.begin(consoleIn, consoleOut)) {
    case ConsoleSession::Outcome::Ready:
      break;
    case ConsoleSession::Outcome::OldConsole:
      writeAllTo(outputHandle, kOldConsole);
      return 0;
    case ConsoleSession::Outcome::Failed:
      writeAllTo(outputHandle, kConsoleFailure);
      return 0;
  }
  HandleWriter outputStream(outputHandle);
  BlockByteSink output(outputStream);
  HandleReader inputStream(standardHandle(STD_INPUT_HANDLE));
  BlockByteSource input(inputStream);
  RedirectedKeys redirectedKeys(input);
  SleepingPause pause;
  // The stream unless the screen is the standard output itself, and the
  // console's screen where there is one to draw on.
  ConsoleDevices console = consoleOut ? ConsoleDevices{} : ConsoleDevices::stream(output);
  if (ScreenPresenter* const screen = session.presenter()) console = console.withScreen(*screen);
  runWiredProgram({.console = console,
                   .keys = consoleIn ? *session.keyboard() : static_cast<KeyInput&>(redirectedKeys),
                   .printerDevice = windowsPrinterDevice(),
                   .printerPath = findLptPrinter(),
                   .printQueue = &spoolerPrintQueue(),
                   .pause = pause,
                   .keyPrompt = consoleIn && consoleOut});
  output.flush();
  session.end();
  return 0;
}

}  // namespace

int startProgram() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    writeAllTo(standardHandle(STD_OUTPUT_HANDLE), kOutOfMemory);
    return 0;
  }
}

}  // namespace torvanel
