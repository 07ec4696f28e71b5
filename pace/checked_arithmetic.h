// The arithmetic rules of the pace figures: each assignment is worked out in
// the working precision (64-bit significand, round to nearest even) and
// rounded once to the 32-bit float that is stored.
//
// Most assignments take a shortcut that stores the same float without the
// working precision. Their operands are figures or typed numbers, finite
// floats every one (the number reader refuses anything beyond the float
// range).
//
// A sum, difference, product or quotient of two floats: the processor's own
// float operation, which every machine Debian releases for rounds correctly
// to nearest even, rounds the exact result x once to a float. The working
// precision rounds x to 64 bits first, and that step never moves it across a
// halfway point between two floats or onto one:
//   - a product of two floats has at most 48 bits: exact;
//   - a sum (or difference) that needs more than 64 bits has the smaller
//     operand's leading bit at least 40 places below the larger one's, so x
//     lies within 2^-16 of a float unit of the larger operand, a float,
//     and nearly a quarter unit away from every halfway point, far more
//     than the 64-bit step's error of at most 2^-40 units; a sum of a
//     denormal's size is a multiple of 2^-149, a float: exact;
//   - a quotient a / b that is not exact in 64 bits lies at least 2^-50 of
//     itself from every halfway point m: a - m * b is not 0 and, as a
//     multiple of the lower of a's and m * b's last places, at least 2^-49
//     of a or of m * b; the 64-bit step moves it by at most 2^-64 of itself.
// So both give the float nearest to x; only an infinity (an overflow) and a
// zero divisor go the long way, where the working precision reports them.
//
// A product divided by a float (a * b / c) is worked out in doubles, the
// product exact: its quotient by c has the same bound as a quotient of two
// floats (the product's 48 bits in place of a's 24 change neither case), so
// neither the double's rounding (at most 2^-53 of it) nor the 64-bit step
// moves it across a halfway point or onto one, and a halfway point itself
// has 25 bits, exact in both.
//
// A product plus a float (a * b + c) takes an IEEE double shortcut: the
// product is exact in a double, so the double is one rounding of the exact
// result x to 53 bits. It and the 64-bit value round to the same float
// unless the double lies exactly halfway between two floats: everywhere else
// x, its double and its 64-bit value are on the same side of every halfway
// point, since a halfway point next to the double is at least a double's
// unit away from it and x is within half a unit. So the double is taken when
// it is not halfway, not a denormal's size and safely below the float range;
// otherwise the working precision decides.
#pragma once

#include <bit>
#include <cstdint>

#include "common/run_error.h"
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

// A float is finite when its exponent field is not all ones; tested on the
// bits.
inline bool isFinite(float stored) {
  return (std::bit_cast<std::uint32_t>(stored) & 0x7F800000u) != 0x7F800000u;
}

// True when the float nearest to `rounded`, one double rounding of the exact
// result of a product plus a float, is the float that the working
// precision gives: a zero, or a value from 2^-126 up to below 2^127 whose 29
// bits below the float's 24 are not exactly one half.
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

// A float stored as it is: a finite float is its own nearest float.
inline float storeFigure(float x, FailureSite site) {
  if (stored_shortcut::isFinite(x)) return x;
  return storeFigure(Extended(x), site);
}

// The assignments of the figures, each stored with one rounding; a division
// checks its divisor at `divide` first.
inline float storeSum(float a, float b, FailureSite site) {
  const float stored = a + b;
  if (stored_shortcut::isFinite(stored)) return stored;
  return stored_shortcut::sumInWorkingPrecision(a, b, site);
}

inline float storeDifference(float a, float b, FailureSite site) {
  const float stored = a - b;
  if (stored_shortcut::isFinite(stored)) return stored;
  return stored_shortcut::differenceInWorkingPrecision(a, b, site);
}

inline float storeProduct(float a, float b, FailureSite site) {
  const float stored = a * b;
  if (stored_shortcut::isFinite(stored)) return stored;
  return stored_shortcut::productInWorkingPrecision(a, b, site);
}

// a * b + c
inline float storeProductSum(float a, float b, float c, FailureSite site) {
  const double rounded = static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c);
  if (stored_shortcut::isSafe(rounded)) return static_cast<float>(rounded);
  return stored_shortcut::productSumInWorkingPrecision(a, b, c, site);
}

inline float storeQuotient(float a, float b, FailureSite divide, FailureSite site) {
  if (b != 0) {
    const float stored = a / b;
    if (stored_shortcut::isFinite(stored)) return stored;
  }
  return stored_shortcut::quotientInWorkingPrecision(a, b, divide, site);
}

// a * b / c
inline float storeProductQuotient(float a, float b, float c, FailureSite divide, FailureSite site) {
  if (c != 0) {
    const auto stored = static_cast<float>(static_cast<double>(a) * static_cast<double>(b) /
                                           static_cast<double>(c));
    if (stored_shortcut::isFinite(stored)) return stored;
  }
  return stored_shortcut::productQuotientInWorkingPrecision(a, b, c, divide, site);
}

}  // namespace torvanel
