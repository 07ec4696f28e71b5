#include "pace/checked_arithmetic.h"

#include <cmath>

namespace torvanel {

float storeFigure(Extended x, FailureSite site) {
  // One rounding, from the 64-bit significand straight to 24 bits; it gives
  // an infinity exactly when the magnitude reaches half a unit in the last
  // place above 3.4028235E+38 (2^128 - 2^103 ties to even, upwards).
  const float stored = x.toFloat();
  if (std::isinf(stored)) raiseRunError(RunErrorCode::Overflow, site);
  return stored;
}

Extended checkedDivide(Extended a, Extended b, FailureSite site) {
  if (b.isZero()) {
    raiseRunError(a.isZero() ? RunErrorCode::Overflow : RunErrorCode::DivisionByZero, site);
  }
  return a / b;
}

namespace stored_shortcut {

float sumInWorkingPrecision(float a, float b, FailureSite site) {
  return storeFigure(Extended(a) + Extended(b), site);
}

float differenceInWorkingPrecision(float a, float b, FailureSite site) {
  return storeFigure(Extended(a) - Extended(b), site);
}

float productInWorkingPrecision(float a, float b, FailureSite site) {
  return storeFigure(Extended(a) * Extended(b), site);
}

float productSumInWorkingPrecision(float a, float b, float c, FailureSite site) {
  return storeFigure(Extended(a) * Extended(b) + Extended(c), site);
}

float quotientInWorkingPrecision(float a, float b, FailureSite divide, FailureSite site) {
  return storeFigure(checkedDivide(a, b, divide), site);
}

float productQuotientInWorkingPrecision(float a, float b, float c, FailureSite divide,
                                        FailureSite site) {
  return storeFigure(checkedDivide(Extended(a) * Extended(b), c, divide), site);
}

}  // namespace stored_shortcut

}  // namespace torvanel
