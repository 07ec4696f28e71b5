// The numbered run-time failures and the three ways a run ends.
//
// Nothing in the program recovers from a run error: raiseRunError, breakProgram
// and endProgram throw a ProgramEnding, which only the program frame catches.
// The frame writes the report, closes the printer, restores the terminal and
// exits with status 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvanel {

enum class RunErrorCode : std::uint16_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  DeviceIoError = 57,
  InputPastEndOfFile = 62,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
};

// The message shown for a code; "Unprintable error" for a code with no text.
std::string_view runErrorMessage(RunErrorCode code);

// A fixed identification of the point where a failure was detected, shown in
// the report as four hex digits, a colon and four hex digits ("1F3A:00C4").
// Every raising point has its own constant, so the same failure at the same
// point always shows the same address.
struct FailureSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

enum class EndingKind : std::uint8_t {
  Normal,   // endProgram: after "END"
  Failure,  // raiseRunError: report, key prompt on a console
  Break,    // breakProgram: "*Break*", key prompt on a console
};

// Thrown by the three ending operations; never caught but by the frame.
struct ProgramEnding {
  EndingKind kind;
  RunErrorCode code;
  FailureSite site;
};

[[noreturn]] void raiseRunError(RunErrorCode code, FailureSite site);
[[noreturn]] void breakProgram();
[[noreturn]] void endProgram();

}  // namespace torvanel
