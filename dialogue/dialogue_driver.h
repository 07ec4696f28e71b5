// The program's main loop: the instruction screen with the printed-answer
// question, one answer (on the screen, or also on the printer), and the
// start-over question, until it is answered with anything but 3.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/printer_channel.h"
#include "console/prompted_entry.h"
#include "pace/race_figures.h"

namespace torvanel {

// Everything one run works with: the screen, the keyboard, the printer and
// the single working record.
struct Dialogue {
  Console& console;
  KeyInput& keys;
  PrinterChannel& printer;
  RaceFigures figures;

  // A number entry, as the prompted entry asks it.
  float enterNumber(std::string_view prompt) { return promptNumber(console, keys, prompt); }
  // The same, and then console.endLine(): the empty line after an entry.
  float enterNumberThenEndLine(std::string_view prompt) {
    return promptNumberThenEndLine(console, keys, prompt);
  }
  std::string enterText(std::string_view prompt);
};

// The record reset for the next calculation, the printer channel closed.
void resetAnswer(Dialogue& dialogue);

// Returns only by ending the program (ProgramEnding).
[[noreturn]] void runProgram(Dialogue& dialogue);

}  // namespace torvanel
