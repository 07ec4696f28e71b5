#include "console/web/program_start_web.h"

#include <new>
#include <string_view>

#include "console/block_streams.h"
#include "console/program_frame.h"
#include "console/redirected_keys.h"
#include "console/web/host_bridge.h"
#include "console/web/node_streams.h"
#include "console/web/page_terminal.h"
#include "console/web/paper_device.h"
#include "program/program_wiring.h"

namespace torvanel {

namespace {

constexpr std::string_view kOutOfMemory = "\r\nOut of memory\r\n";

// On the page the keyboard and the screen are the terminal, as when a Linux
// terminal is both standard streams; the printer is the paper strip.
void runOnPage() {
  PageScreen screen;
  PageKeyboard keys(&screen);
  PaperDevice paper;
  PagePause pause;
  runWiredProgram({.console = ConsoleDevices::screen(screen),
                   .keys = keys,
                   .printerDevice = paper,
                   .printerPath = PaperDevice::kPath,
                   .printQueue = nullptr,
                   .pause = pause,
                   .keyPrompt = true});
  screen.end();
}

// Under node the standard streams are redirected files or pipes, read and
// written as bytes, and there is no printer: a printed answer fails at its
// first byte with "Device unavailable", as on a Linux machine with neither a
// printer device nor a print queue.
void runUnderNode() {
  NodeWriter outputStream;
  BlockByteSink output(outputStream);
  NodeReader inputStream;
  BlockByteSource input(inputStream);
  RedirectedKeys keys(input);
  PaperDevice noDevice;
  // No key prompt without a person at a terminal: the pause is never taken.
  SleepingPause pause;
  runWiredProgram({.console = ConsoleDevices::stream(output),
                   .keys = keys,
                   .printerDevice = noDevice,
                   .printerPath = "",
                   .printQueue = nullptr,
                   .pause = pause,
                   .keyPrompt = false});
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
      NodeWriter().writeAll(kOutOfMemory);
    }
  }
  if (onPage) host::pageEnded();
  return 0;
}

}  // namespace torvanel
