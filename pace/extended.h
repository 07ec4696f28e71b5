// The working precision of one assignment of the pace figures: a binary
// floating-point number with a 64-bit significand and a wide exponent, whose
// +, -, * and / are each rounded once to the nearest value, ties to even.
// The same integer code on every machine, so every figure has the same bits
// whatever the processor's own floating point offers.
//
// Every value comes from 32-bit floats in one or two operations, so the
// 32-bit exponent can neither overflow nor go subnormal: a quotient of two
// floats lies between 2^-277 and 2^277.
#pragma once

#include <cstdint>

namespace torvanel {

class Extended {
 public:
  constexpr Extended() = default;  // +0

  // Exact: every float has a significand of at most 24 bits. An infinity or a
  // NaN (which no figure holds) becomes a finite value beyond the float range.
  Extended(float value);  // NOLINT: a float enters an assignment as it is

  // (-1)^negative * significand * 2^exponent, normalised (exact).
  static Extended fromParts(bool negative, std::int32_t exponent, std::uint64_t significand);

  bool isZero() const { return significand_ == 0; }
  bool negative() const { return negative_; }
  // The significand has its top bit set unless the value is zero; the value is
  // significand * 2^exponent.
  std::uint64_t significand() const { return significand_; }
  std::int32_t exponent() const { return exponent_; }

  // Rounded once to the nearest float, ties to even, denormals and zero below
  // 2^-126; beyond the largest float it gives an infinity of the same sign.
  float toFloat() const;

  friend Extended operator+(Extended a, Extended b);
  friend Extended operator-(Extended a, Extended b);
  friend Extended operator*(Extended a, Extended b);
  // The divisor must not be zero (the checked division sees to that).
  friend Extended operator/(Extended a, Extended b);

 private:
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  bool negative_ = false;
};

// The two steps of double-word integer arithmetic the operations need. With
// unsigned __int128 (every 64-bit target) they are single instructions; the
// 32-bit targets use these portable forms, which the tests also check on a
// 64-bit machine.
struct WordPair {
  std::uint64_t high;
  std::uint64_t low;
};
// The full 128-bit product.
WordPair multiplyWordsPortable(std::uint64_t a, std::uint64_t b);
// (high * 2^64 + low) / divisor and its remainder; needs a divisor with its
// top bit set and high < divisor, so that the quotient fits 64 bits.
WordPair divideWordsPortable(WordPair dividend, std::uint64_t divisor);  // {quotient, remainder}

}  // namespace torvanel
