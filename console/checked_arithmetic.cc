#include "console/checked_arithmetic.h"

#include <cmath>

namespace torvanel {

float storeFigure(Extended x, FailureSite site) {
  // The conversion rounds once, from the 64-bit significand straight to 24 bits.
  const float stored = static_cast<float>(x);
  if (!std::isfinite(stored)) raiseRunError(RunErrorCode::Overflow, site);
  return stored;
}

Extended checkedDivide(Extended a, Extended b, FailureSite site) {
  if (b == 0) {
    raiseRunError(a == 0 ? RunErrorCode::Overflow : RunErrorCode::DivisionByZero, site);
  }
  return a / b;
}

}  // namespace torvanel
