// The program put together from the devices a platform supplies: the console
// on the output stream or the terminal's screen, the printer channel on the
// printer device (or the print queue), the dialogue, all run in the program
// frame. Each platform's start decides which devices it has and calls this.
#pragma once

#include <string>

#include "console/devices.h"
#include "console/print_queue.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"

namespace torvanel {

struct PlatformDevices {
  // The standard output as a byte stream, unless the terminal's screen
  // shows the console instead; the terminal's screen, where there is one.
  ConsoleDevices console;
  KeyInput& keys;
  PrinterDevice& printerDevice;
  // The device of the first printer, or "" when there is none.
  std::string printerPath;
  // Where a printed answer goes as a job when there is no printer device;
  // null when there is no print queue either.
  PrintQueue* printQueue = nullptr;
  FramePause& pause;
  // Whether a person at a terminal answers the key prompt at the end.
  bool keyPrompt = false;
};

// Runs the dialogue with these devices until it ends, and carries out that
// ending (report, printer given back, key prompt). The output stream is not
// flushed here: that is the platform's last step.
void runWiredProgram(const PlatformDevices& devices);

}  // namespace torvanel
