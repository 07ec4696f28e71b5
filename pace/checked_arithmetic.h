// The arithmetic rules of the pace figures: each assignment is worked out in
// the working precision (64-bit significand, round to nearest even) and
// rounded once to the 32-bit float that is stored.
//
// The assignments of float operands have a shortcut that gives the same
// float: the IEEE double operations, which every machine Debian releases for
// rounds correctly to nearest even, first. The exact result x rounded to
// double (53 bits) and rounded to the working precision (64 bits) round to
// the same float unless the double lies exactly halfway between two floats:
// everywhere else x, its double and its 64-bit value are on the same side
// of every halfway point, since a halfway point next to the double is at
// least a double's unit away from it and x is within half a unit. So the
// double is taken when it is not halfway, not a denormal's size and safely
// below the float range; otherwise the working precision decides. A product
// of two floats is exact in a double, so a product followed by one more
// operation is still one rounding.
#pragma once

#include <bit>
#include <cstdint>

#include "console/run_error.h"
#include "pace/extended.h"

namespace torvanel {

// Rounds x to the stored 32-bit float; error 6 "Overflow" at `site` when the
// rounded magnitude is beyond the largest float. Tiny results become
// denormals or zero without notice.
float storeFigure(Extended x, FailureSite site);

// a / b in the working precision. Zero by zero is error 6 "Overflow" (an
// invalid operation is reported before a division by zero); anything else by
// zero is error 11 "Division by zero".
Extended checkedDivide(Extended a, Extended b, FailureSite site);

namespace stored_shortcut {

// True when the float nearest to `rounded`, one double rounding of an exact
// result, is the float that the working precision gives: a zero, or a value
// from 2^-126 up to below 2^127 whose 29 bits below the float's 24 are not
// exactly one half.
inline bool isSafe(double rounded) {
  const auto bits = std::bit_cast<std::uint64_t>(rounded);
  if ((bits << 1) == 0) return true;
  const auto biased = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
  const bool floatNormal = biased - (1023 - 126) <= 252u;
  return floatNormal && (bits & 0x1FFFFFFF) != 0x10000000;
}

// The same assignments in the working precision alone, for the results the
// shortcut does not take; out of line, since they are rarely needed.
float sumInWorkingPrecision(float a, float b, FailureSite site);
float differenceInWorkingPrecision(float a, float b, FailureSite site);
float productInWorkingPrecision(float a, float b, FailureSite site);
float productSumInWorkingPrecision(float a, float b, float c, FailureSite site);
float quotientInWorkingPrecision(float a, float b, FailureSite divide, FailureSite site);
float productQuotientInWorkingPrecision(float a, float b, float c, FailureSite divide,
                                        FailureSite site);

}  // namespace stored_shortcut

// The assignments of the figures, each stored with one rounding; a division
// checks its divisor at `divide` first.
inline float storeSum(float a, float b, FailureSite site) {
  const double rounded = static_cast<double>(a) + static_cast<double>(b);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::sumInWorkingPrecision(a, b, site);
}

inline float storeDifference(float a, float b, FailureSite site) {
  const double rounded = static_cast<double>(a) - static_cast<double>(b);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::differenceInWorkingPrecision(a, b, site);
}

inline float storeProduct(float a, float b, FailureSite site) {
  const double exact = static_cast<double>(a) * static_cast<double>(b);
  if (stored_shortcut::isSafe(exact)) return static_cast<float>(exact);
  return stored_shortcut::productInWorkingPrecision(a, b, site);
}

// a * b + c
inline float storeProductSum(float a, float b, float c, FailureSite site) {
  const double rounded = static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::productSumInWorkingPrecision(a, b, c, site);
}

inline float storeQuotient(float a, float b, FailureSite divide, FailureSite site) {
  if (b == 0) return stored_shortcut::quotientInWorkingPrecision(a, b, divide, site);
  const double rounded = static_cast<double>(a) / static_cast<double>(b);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::quotientInWorkingPrecision(a, b, divide, site);
}

// a * b / c
inline float storeProductQuotient(float a, float b, float c, FailureSite divide, FailureSite site) {
  if (c == 0) return stored_shortcut::productQuotientInWorkingPrecision(a, b, c, divide, site);
  const double rounded = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::productQuotientInWorkingPrecision(a, b, c, divide, site);
}

}  // namespace torvanel
