// Runs the built program as a separate process with its standard input taken
// from a string and its standard output captured, as a user's shell would with
// redirections.
#pragma once

#include <chrono>
#include <string>

namespace torvanel::testing {

struct ProcessResult {
  std::string output;
  int exitStatus = -1;    // the exit code, when it exited normally
  bool exited = false;    // exited normally (not killed by a signal)
  bool timedOut = false;  // killed after the time limit
};

// Runs TORVANEL_EXECUTABLE with `input` as its standard input (a file).
ProcessResult runProgramWithInput(const std::string& input,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace torvanel::testing
