// Runs the built program as a separate process with its standard input taken
// from a string and its standard output captured, as a user's shell would with
// redirections.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace torvanel::testing {

struct ProcessResult {
  std::string output;
  int exitStatus = -1;    // the exit code, when it exited normally
  bool exited = false;    // exited normally (not killed by a signal)
  bool timedOut = false;  // killed after the time limit
  // The processor time the program used (user and system), however busy
  // the machine was.
  std::chrono::microseconds cpuTime{0};
};

// Runs TORVANEL_EXECUTABLE with `input` as its standard input (a file).
ProcessResult runProgramWithInput(const std::string& input,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// How the pipes of runProgramThroughPipes behave.
struct PipeDelivery {
  // The program's ends of both pipes left in O_NONBLOCK, as a careless
  // parent may hand them over.
  bool nonBlocking = false;
  // The input is written `inputChunk` bytes at a time (0: all at once), with
  // `inputGap` after each; the output is read `outputChunk` bytes at a time,
  // with `outputGap` after each read.
  std::size_t inputChunk = 0;
  std::chrono::microseconds inputGap{0};
  std::size_t outputChunk = 4096;
  std::chrono::microseconds outputGap{0};
};

// Runs TORVANEL_EXECUTABLE with `input` coming through a pipe and its
// standard output read from another, both at the pace `delivery` sets.
ProcessResult runProgramThroughPipes(const std::string& input, const PipeDelivery& delivery,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace torvanel::testing

namespace torvanel::testing {

// The program with both standard streams on pipes, driven as a program that
// answers each prompt only after it has seen it would drive it.
class PipedProgram {
 public:
  PipedProgram();
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Reads until the output so far ends with `tail`; false after `limit`.
  bool waitForTail(std::string_view tail, std::chrono::milliseconds limit = std::chrono::seconds(5));
  void send(std::string_view bytes);
  // Closes the input and waits for the end; the exit status (-1 if killed).
  int finish();
  const std::string& output() const { return output_; }

 private:
  int toChild_ = -1;
  int fromChild_ = -1;
  int pid_ = -1;
  std::string output_;
};

}  // namespace torvanel::testing
