// Helpers shared by the pace figure tests: a running line as the answer
// screens enter it, and exact comparisons of stored 32-bit values.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/run_error.h"
#include "pace/race_figures.h"

namespace torvanel::pace_test {

// The line as typed, with the two copies that are taken right after entry.
inline RaceFigures runningLine(float distance, float aTime, float bTime, float lb1, float lb2) {
  RaceFigures figures;
  figures.distance = distance;
  figures.aTime = aTime;
  figures.aTimeSeconds = aTime;
  figures.bTime = bTime;
  figures.bTimeTyped = bTime;
  figures.lb1 = lb1;
  figures.lb2 = lb2;
  return figures;
}

inline std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Nine digits tell any two floats apart.
inline std::string exactText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// The stored value rounded to seven significant digits, trailing zeros
// dropped: the digits the screen shows (90.999992 shows as 90.99999).
inline std::string sevenDigits(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  return text;
}

// Same bit pattern: 0 and -0 differ, and so do neighbouring floats.
inline ::testing::AssertionResult sameFloat(float actual, float expected) {
  if (bitsOf(actual) == bitsOf(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "stored " << exactText(actual) << ", expected " << exactText(expected);
}

struct ExpectedFailure {
  RunErrorCode code;
  FailureSite site;
};

// Runs `step`, which must end the program with run error `expected`.
template <typename Step>
::testing::AssertionResult failsWith(Step step, ExpectedFailure expected) {
  try {
    step();
  } catch (const ProgramEnding& ending) {
    if (ending.kind != EndingKind::Failure) {
      return ::testing::AssertionFailure() << "ended, but not by a run error";
    }
    if (ending.code != expected.code) {
      return ::testing::AssertionFailure() << "error " << static_cast<int>(ending.code)
                                           << " instead of " << static_cast<int>(expected.code);
    }
    if (ending.site.segment != expected.site.segment ||
        ending.site.offset != expected.site.offset) {
      return ::testing::AssertionFailure()
             << std::hex << "failed at " << ending.site.segment << ":" << ending.site.offset
             << " instead of " << expected.site.segment << ":" << expected.site.offset;
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "did not fail";
}

}  // namespace torvanel::pace_test
