#include "console/checked_arithmetic.h"

#include <cmath>

namespace torvanel {

namespace {

// The smallest magnitude that rounds beyond the largest float: half a unit in
// the last place above 3.4028235E+38 (2^128 - 2^103) ties to even, upwards.
constexpr Extended kRoundsBeyondFloat = 0x1.ffffffp127L;

}  // namespace

float storeFigure(Extended x, FailureSite site) {
  if (!(std::fabs(x) < kRoundsBeyondFloat)) raiseRunError(RunErrorCode::Overflow, site);
  // The conversion rounds once, from the 64-bit significand straight to 24 bits.
  return static_cast<float>(x);
}

Extended checkedDivide(Extended a, Extended b, FailureSite site) {
  if (b == 0) {
    raiseRunError(a == 0 ? RunErrorCode::Overflow : RunErrorCode::DivisionByZero, site);
  }
  return a / b;
}

}  // namespace torvanel
