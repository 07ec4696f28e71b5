// The working precision against the x87 extended `long double` of an x86
// machine, which has the same 64-bit significand and rounds every operation
// once to nearest even in hardware: for the tests and the fuzz target. Only
// meaningful where long double is that format (kHasX87Reference).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "pace/extended.h"

namespace torvanel::extended_reference {

inline constexpr bool kHasX87Reference = std::numeric_limits<long double>::digits == 64 &&
                                         std::numeric_limits<long double>::max_exponent == 16384;

// Exact both ways for every value whose exponent lies well inside the x87
// range (the operands the checks build stay within 2^-1000..2^1000).
inline long double toLongDouble(const Extended& x) {
  const long double magnitude = std::ldexp(static_cast<long double>(x.significand()), x.exponent());
  return x.negative() ? -magnitude : magnitude;
}

inline Extended fromLongDouble(long double v) {
  if (v == 0) return Extended::fromParts(std::signbit(v), 0, 0);
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(v), &exponent);  // [0.5, 1)
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return Extended::fromParts(std::signbit(v), exponent - 64, significand);
}

inline bool sameValue(const Extended& a, const Extended& b) {
  return a.negative() == b.negative() && a.significand() == b.significand() &&
         (a.isZero() || a.exponent() == b.exponent());
}

inline std::string describe(const Extended& x) {
  char text[64];
  std::snprintf(text, sizeof text, "%c0x%016llxp%+d", x.negative() ? '-' : '+',
                static_cast<unsigned long long>(x.significand()), x.exponent());
  return text;
}

enum class Operation { Add, Subtract, Multiply, Divide };
inline constexpr Operation kOperations[] = {Operation::Add, Operation::Subtract,
                                            Operation::Multiply, Operation::Divide};

inline const char* operationName(Operation operation) {
  switch (operation) {
    case Operation::Add:
      return "+";
    case Operation::Subtract:
      return "-";
    case Operation::Multiply:
      return "*";
    case Operation::Divide:
      return "/";
  }
  return "?";
}

// The operation on Extended values or on x87 long doubles.
template <typename Number>
Number apply(Operation operation, const Number& a, const Number& b) {
  switch (operation) {
    case Operation::Add: return a + b;
    case Operation::Subtract: return a - b;
    case Operation::Multiply: return a * b;
    case Operation::Divide: return a / b;
  }
  return Number{};
}

// An empty text when `a op b` and its store to a float agree with the x87
// result bit for bit; otherwise what differs. The divisor must not be zero.
inline std::string mismatch(Operation operation, const Extended& a, const Extended& b) {
  const Extended ours = apply(operation, a, b);
  const long double x87 = apply<long double>(operation, toLongDouble(a), toLongDouble(b));
  const Extended expected = fromLongDouble(x87);
  const std::string operands = describe(a) + " " + operationName(operation) + " " + describe(b);
  if (!sameValue(ours, expected)) {
    return operands + " gives " + describe(ours) + ", long double " + describe(expected);
  }
  const float stored = ours.toFloat();
  const auto x87Stored = static_cast<float>(x87);
  if (std::signbit(stored) != std::signbit(x87Stored) ||
      !(stored == x87Stored || (std::isnan(stored) && std::isnan(x87Stored)))) {
    char text[96];
    std::snprintf(text, sizeof text, " stored as %a, long double stored as %a",
                  static_cast<double>(stored), static_cast<double>(x87Stored));
    return operands + text;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Operand pairs aimed at the places where a rounding can go wrong, made from
// four random words (a generator's or a fuzzer's bytes).

struct OperandPair {
  Extended a;
  Extended b;  // never zero
};

namespace detail {

inline std::uint64_t bitsOf(std::uint64_t word, int from, int count) {
  return (word >> from) & ((std::uint64_t{1} << count) - 1);
}

// A significand of a telling shape: full, all ones (a carry waits), top bit
// and a few low bits (sparse: exact ties in products), a float's 24 bits or
// a product of two floats (48 bits), or one ulp from a power of two.
inline std::uint64_t shapedSignificand(std::uint64_t shape, std::uint64_t random) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  switch (shape % 8) {
    case 0:
      return random | kTop;
    case 1:
      return ~(random & 0xFF);
    case 2:
      return kTop | (random & 0xFF) | ((random >> 8 & 1) << 32);
    case 3:
      return (random | kTop) & ~((std::uint64_t{1} << 40) - 1);
    case 4:
      return (random | kTop) & ~((std::uint64_t{1} << 16) - 1);
    case 5:
      return kTop + (random & 3);
    case 6:
      return kTop | (std::uint64_t{1} << (random % 63));
    default:
      return (random | kTop) | 1;
  }
}

// How far apart the two exponents are: mostly the places where the smaller
// operand meets the rounding bit, the sticky region, or nothing at all.
inline std::int32_t exponentGap(std::uint64_t choice) {
  constexpr std::int32_t kGaps[] = {0, 0, 1, 1, 2, 3, 62, 63, 64, 65, 66, 127, 128, 129, 200};
  const std::uint64_t pick = choice % 20;
  if (pick < std::size(kGaps)) return kGaps[pick];
  return static_cast<std::int32_t>(bitsOf(choice, 8, 8) % 140);
}

// Where the larger operand lies: around 1, or where its store meets the float
// overflow edge, the smallest normal or the denormals.
inline std::int32_t baseExponent(std::uint64_t choice) {
  constexpr std::int32_t kTops[] = {0, 0, 0, 5, -5, 127, 128, -126, -127, -140, -149, -150, -151};
  const std::int32_t top =
      kTops[choice % std::size(kTops)] + static_cast<std::int32_t>(bitsOf(choice, 8, 2)) - 1;
  return top - 63;
}

// A dividend and a divisor whose quotient is q + 1/2 + offset / divisor,
// within 2^-63 units of a tie at the 64th bit (an exact tie is impossible).
// With divisor = 2d: q * divisor + divisor / 2 + offset = d * (2q + 1) +
// offset must be a multiple of 2^64, so d = -offset / (2q + 1) modulo 2^64;
// q is moved on until d gives a divisor of 64 bits.
inline WordPair divisionNearTie(std::uint64_t q, std::int64_t offset) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (q |= kTop;; q = (q + 1) | kTop) {
    const std::uint64_t odd = 2 * q + 1;
    std::uint64_t inverse = odd;  // Newton's iteration doubles the correct low bits
    for (int i = 0; i < 6; ++i) inverse *= 2 - odd * inverse;
    const std::uint64_t half = (0 - static_cast<std::uint64_t>(offset)) * inverse;
    if ((half >> 62) != 1) continue;
    const std::uint64_t divisor = 2 * half;
    const WordPair product = multiplyWordsPortable(q, divisor);
    const std::uint64_t remainder = half + static_cast<std::uint64_t>(offset);
    const std::uint64_t carry = product.low + remainder < product.low ? 1 : 0;
    return {product.high + carry, divisor};
  }
}

inline Extended floatOperand(std::uint64_t word) {
  constexpr float kEdges[] = {std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              1.0f,
                              0.1f,
                              1000.0f};
  const auto bits = static_cast<std::uint32_t>(word);
  float value = 0;
  if (bitsOf(word, 32, 2) == 0) {
    value = kEdges[bitsOf(word, 34, 8) % std::size(kEdges)];
  } else {
    std::uint32_t finite = bits & 0x7F7FFFFFu;  // exponent field below 255: finite
    std::memcpy(&value, &finite, sizeof value);
  }
  if (value == 0) value = std::numeric_limits<float>::denorm_min();
  return bitsOf(word, 42, 1) != 0 ? Extended(-value) : Extended(value);
}

}  // namespace detail

inline OperandPair hardPair(std::uint64_t w0, std::uint64_t w1, std::uint64_t w2,
                            std::uint64_t w3) {
  using detail::bitsOf;
  const bool negativeA = bitsOf(w0, 0, 1) != 0;
  const bool negativeB = bitsOf(w0, 1, 1) != 0;
  const std::uint64_t kind = bitsOf(w0, 2, 3);
  if (kind == 0) return {detail::floatOperand(w1), detail::floatOperand(w2)};
  const std::int32_t exponentA = detail::baseExponent(bitsOf(w0, 8, 16));
  std::int32_t gap = detail::exponentGap(bitsOf(w0, 24, 16));
  if (bitsOf(w0, 40, 2) == 0) gap = -gap;  // the second operand the larger
  const std::uint64_t significandA = detail::shapedSignificand(bitsOf(w0, 42, 3), w1);
  std::uint64_t significandB = detail::shapedSignificand(bitsOf(w0, 45, 3), w2);
  if (kind == 1) significandB = significandA + (w2 & 0xF) - 8;  // cancellation
  if (kind == 2) significandB = significandA ^ (std::uint64_t{1} << (w2 % 64));
  if (significandB == 0) significandB = 1;
  const Extended b = Extended::fromParts(negativeB, exponentA - gap, significandB);
  if (kind == 3) {  // a quotient near a tie
    const std::int64_t offset =
        static_cast<std::int64_t>(bitsOf(w0, 48, 2)) - 2 + (bitsOf(w0, 48, 2) >= 2 ? 1 : 0);
    const WordPair division = detail::divisionNearTie(w3, offset);
    return {Extended::fromParts(negativeA, exponentA, division.high),
            Extended::fromParts(negativeB, exponentA - gap, division.low)};
  }
  return {Extended::fromParts(negativeA, exponentA, significandA), b};
}

// A value to store, at the float overflow edge, around the smallest normal
// and across the denormals, with the bits below the rounding point set to a
// tie, just below or just above it.
inline Extended hardStore(std::uint64_t w0, std::uint64_t w1) {
  using detail::bitsOf;
  constexpr std::int32_t kTops[] = {127,  127,  128,  126,  -126, -127, -128,
                                    -135, -148, -149, -150, -151, 0,    20};
  const std::int32_t top = kTops[bitsOf(w0, 0, 8) % std::size(kTops)];
  const std::int32_t dropped = top >= -126 ? 40 : 40 + (-126 - top);
  std::uint64_t significand = w1 | (std::uint64_t{1} << 63);
  if (dropped >= 1 && dropped <= 64 && bitsOf(w0, 8, 2) != 0) {
    // The dropped bits: exactly half, or half with the last bit off or on.
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    const std::uint64_t keptMask = dropped == 64 ? 0 : ~((half << 1) - 1);
    const std::uint64_t below = bitsOf(w0, 8, 2) == 1   ? half
                                : bitsOf(w0, 8, 2) == 2 ? half - 1
                                                        : half + 1;
    significand = (significand & keptMask) | below | (std::uint64_t{1} << 63);
    if (bitsOf(w0, 10, 1) != 0 && dropped < 64)
      significand |= keptMask;  // a carry into the next binade
  }
  return Extended::fromParts(bitsOf(w0, 11, 1) != 0, top - 63, significand);
}

}  // namespace torvanel::extended_reference
