/*
 * Finds a failure code's message by a linear table search, and ends a run by throwing a
 * ProgramEnding that carries kind, code and site but no text.
 */
#include "common/run_error.h"

#include <array>
#include <utility>

namespace torvanel {

namespace {

struct ErrorText {
  RunErrorCode code;
  std::string_view message;
};

// An enumerator without an entry here still compiles and gets the fallback text.
constexpr std::array kErrorTexts{
    ErrorText{RunErrorCode::IllegalFunctionCall, "Illegal function call"},
    ErrorText{RunErrorCode::Overflow, "Overflow"},
    ErrorText{RunErrorCode::OutOfMemory, "Out of memory"},
    ErrorText{RunErrorCode::DivisionByZero, "Division by zero"},
    ErrorText{RunErrorCode::DeviceTimeout, "Device timeout"},
    ErrorText{RunErrorCode::DeviceFault, "Device fault"},
    ErrorText{RunErrorCode::OutOfPaper, "Out of paper"},
    ErrorText{RunErrorCode::DeviceIoError, "Device I/O error"},
    ErrorText{RunErrorCode::InputPastEndOfFile, "Input past end of file"},
    ErrorText{RunErrorCode::DeviceUnavailable, "Device unavailable"},
    ErrorText{RunErrorCode::PermissionDenied, "Permission denied"},
};

}  // namespace

// The view returned points at a string literal, so it stays valid for the whole run.
std::string_view runErrorMessage(RunErrorCode code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return entry.message;
  }
  return "Unprintable error";
}

void raiseRunError(RunErrorCode code, FailureSite site) {
  throw ProgramEnding{EndingKind::Failure, code, site};
}

void breakProgram() {
  // The value-initialized code is 0, which no enumerator has, so only the kind carries meaning.
  throw ProgramEnding{EndingKind::Break, RunErrorCode{}, FailureSite{}};
}

void endProgram() {
  throw ProgramEnding{EndingKind::Normal, RunErrorCode{}, FailureSite{}};
}

}  // namespace torvanel
