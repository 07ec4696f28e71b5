#include "console/web/program_start_web.h"

#include <new>
#include <string_view>

#include "console/console.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "console/redirected_keys.h"
#include "console/web/host_bridge.h"
#include "console/web/node_streams.h"
#include "console/web/page_terminal.h"
#include "console/web/paper_device.h"
#include "dialogue/dialogue_driver.h"

namespace torvanel {

namespace {

constexpr std::string_view kOutOfMemory = "\r\nOut of memory\r\n";

// On the page the keyboard and the screen are the terminal, as when a Linux
// terminal is both standard streams; the printer is the paper strip.
void runOnPage() {
  PageScreen screen;
  PageKeyboard keys(&screen);
  Console console(nullptr, &screen);
  PaperDevice paper;
  PrinterChannel printer(paper, PaperDevice::kPath);
  console.attachPrinter(&printer);
  Dialogue dialogue{console, keys, printer, {}};
  PagePause pause;
  const FrameDevices frame{console, printer, keys, pause, true};
  runInFrame(frame, [&dialogue] { runProgram(dialogue); });
  screen.end();
}

// Under node the standard streams are redirected files or pipes, read and
// written as bytes, and there is no printer: a printed answer fails at its
// first byte with "Device unavailable", as on a Linux machine with neither a
// printer device nor a print queue.
void runUnderNode() {
  NodeByteSink output;
  NodeByteSource input;
  RedirectedKeys keys(input);
  Console console(&output, nullptr);
  PaperDevice noDevice;
  PrinterChannel printer(noDevice, "");
  console.attachPrinter(&printer);
  Dialogue dialogue{console, keys, printer, {}};
  // No key prompt without a person at a terminal: the pause is never taken.
  SleepingPause pause;
  const FrameDevices frame{console, printer, keys, pause, false};
  runInFrame(frame, [&dialogue] { runProgram(dialogue); });
  output.flush();
}

}  // namespace

int startProgram() {
  const bool onPage = host::onPage();
  try {
    if (onPage) {
      runOnPage();
    } else {
      runUnderNode();
    }
  } catch (const std::bad_alloc&) {
    if (onPage) {
      host::pageWrite(kOutOfMemory);
    } else {
      host::nodeWrite(kOutOfMemory);
    }
  }
  if (onPage) host::pageEnded();
  return 0;
}

}  // namespace torvanel
