#include "program/program_wiring.h"

#include <memory>

#include "console/console.h"
#include "dialogue/dialogue_driver.h"

namespace torvanel {

// The console, the printer channel and the dialogue live on the heap, not on
// this frame: the console's block (64 KiB) would make a frame that a small
// stack limit cannot hold, and the stack, unlike the heap, cannot report that
// it ran out.
void runWiredProgram(const PlatformDevices& devices) {
  const auto console = std::make_unique<Console>(devices.console);
  const auto printer =
      std::make_unique<PrinterChannel>(devices.printerDevice, devices.printerPath, devices.printQueue);
  const auto dialogue = std::make_unique<Dialogue>(Dialogue{*console, devices.keys, *printer, {}});
  const FrameDevices frame{*console, *printer, devices.keys, devices.pause, devices.keyPrompt};
  runInFrame(frame, [&dialogue] { runProgram(*dialogue); });
}

}  // namespace torvanel
