// One whole run of the program on redirected streams, inside the test's own
// process: the answers as standard input, a recording sink as standard
// output and a fake printer device, with the endings the program frame gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "console/redirected_keys.h"
#include "common/run_error.h"
#include "dialogue/dialogue_driver.h"
#include "tests/test_support.h"

namespace torvanel::testing {

struct InProcessRun {
  std::optional<ProgramEnding> ending;  // a run always ends by one
  bool printerOpenAfter = false;        // the channel's own view, at the end
};

inline InProcessRun runInProcess(std::string_view answers, ByteSink& output, PrinterDevice& device,
                                 const std::string& printerPath, PrintQueue* queue = nullptr) {
  StringByteSource source{std::string(answers)};
  RedirectedKeys keys(source);
  Console console(ConsoleDevices::stream(output));
  PrinterChannel printer(device, printerPath, queue);
  Dialogue dialogue{console, keys, printer, {}};
  SleepingPause pause;  // never waited on: no key prompt
  const FrameDevices frame{console, printer, keys, pause, false};
  InProcessRun run;
  runInFrame(frame, [&] {
    try {
      runProgram(dialogue);
    } catch (const ProgramEnding& thrown) {
      run.ending = thrown;
      throw;
    }
  });
  run.printerOpenAfter = printer.isOpen();
  return run;
}

}  // namespace torvanel::testing
