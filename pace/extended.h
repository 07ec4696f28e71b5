// The working precision of one assignment of the pace figures: a binary
// floating-point number with a 64-bit significand and a wide exponent, whose
// +, -, * and / are each rounded once to the nearest value, ties to even.
// The same integer code on every machine, so every figure has the same bits
// whatever the processor's own floating point offers.
//
// Every value comes from 32-bit floats in one or two operations, so the
// 32-bit exponent can neither overflow nor go subnormal: a quotient of two
// floats lies between 2^-277 and 2^277.
//
// How the rounding works. Each operation first forms its exact result as a
// 128-bit significand (high word, low word): a product is exact in 128 bits,
// a quotient is exact as 64 bits and a remainder, and a sum is exact unless
// the smaller operand lies more than 64 places below the larger; its bits
// below the low word then only matter as "something is there", so they are
// folded into the lowest bit (a sticky bit), far below the rounding point.
// The high word, normalised, is the 64-bit result; the low word says how far
// it is from the next value up: below half a unit keeps it, above half goes
// up, exactly half goes to the even one. A carry out of the top starts a new
// binade. The store to a float rounds the 64 bits the same way, once.
//
// The operations a figure runs through on every assignment are defined here;
// the division and the 32-bit targets' double-word steps are in
// extended.cc.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "common/double_words.h"

namespace torvanel {

class Extended {
 public:
  constexpr Extended() = default;  // +0

  // Exact: every float has a significand of at most 24 bits. An infinity or a
  // NaN (which no figure holds) becomes a finite value beyond the float range.
  Extended(float value);  // NOLINT: a float enters an assignment as it is

  // (-1)^negative * significand * 2^exponent, normalised (exact).
  static Extended fromParts(bool negative, std::int32_t exponent, std::uint64_t significand) {
    if (significand == 0) return Extended(negative, 0, 0);
    const int shift = std::countl_zero(significand);
    return Extended(negative, exponent - shift, significand << shift);
  }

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
  static constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

  // A significand already normalised (or 0).
  constexpr Extended(bool negative, std::int32_t exponent, std::uint64_t significand)
      : significand_(significand), exponent_(exponent), negative_(negative) {}

  static Extended roundToWorking(bool negative, std::int32_t exponent, std::uint64_t high,
                                 std::uint64_t low);
  static Extended add(Extended a, Extended b);

  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  bool negative_ = false;
};

// The division step of double-word integer arithmetic (the product is in
// common/double_words.h); the 32-bit targets use this portable form, which
// the tests also check on a 64-bit machine.
// (high * 2^64 + low) / divisor and its remainder; needs a divisor with its
// top bit set and high < divisor, so that the quotient fits 64 bits.
WordPair divideWordsPortable(WordPair dividend, std::uint64_t divisor);  // {quotient, remainder}

inline Extended::Extended(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  negative_ = (bits >> 31) != 0;
  const auto biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
  const std::uint64_t fraction = bits & 0x7FFFFF;
  if (biased != 0) {
    significand_ = (fraction | 0x800000) << 40;
    exponent_ = biased - 190;  // 1.f * 2^(biased - 127) = significand * 2^(biased - 127 - 63)
  } else if (fraction != 0) {
    const int shift = std::countl_zero(fraction);  // a denormal: fraction * 2^-149
    significand_ = fraction << shift;
    exponent_ = -149 - shift;
  }
}

// Rounds high * 2^64 + low (high with its top bit set) to 64 bits and makes
// the value of it times 2^exponent.
inline Extended Extended::roundToWorking(bool negative, std::int32_t exponent, std::uint64_t high,
                                         std::uint64_t low) {
  const bool up = low > kTopBit || (low == kTopBit && (high & 1) != 0);
  if (up && ++high == 0) return Extended(negative, exponent + 65, kTopBit);
  return Extended(negative, exponent + 64, high);
}

inline Extended Extended::add(Extended a, Extended b) {
  if (b.isZero()) return a.isZero() ? Extended(a.negative_ && b.negative_, 0, 0) : a;
  if (a.isZero()) return b;
  if (a.exponent_ < b.exponent_ ||
      (a.exponent_ == b.exponent_ && a.significand_ < b.significand_)) {
    std::swap(a, b);
  }
  // The smaller magnitude as (high, low), aligned to the larger one's
  // significand * 2^64, lost bits made sticky.
  const std::int64_t places = std::int64_t{a.exponent_} - b.exponent_;
  const std::uint64_t s = b.significand_;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  if (places == 0) {
    high = s;
  } else if (places < 64) {
    high = s >> places;
    low = s << (64 - places);
  } else if (places == 64) {
    low = s;
  } else if (places < 128) {
    low = (s >> (places - 64)) | ((s << (128 - places)) != 0 ? 1 : 0);
  } else {
    low = 1;
  }
  std::int32_t exponent = a.exponent_ - 64;
  if (a.negative_ == b.negative_) {
    const std::uint64_t sum = a.significand_ + high;
    if (sum >= a.significand_) return roundToWorking(a.negative_, exponent, sum, low);
    // Carried into a new binade: one place down. A carry needs the smaller
    // operand less than 64 places below, so nothing was sticky and the low
    // word's last bit is 0: nothing is lost.
    return roundToWorking(a.negative_, exponent + 1, (sum >> 1) | kTopBit,
                          (sum << 63) | (low >> 1));
  }
  std::uint64_t difference = a.significand_ - high - (low != 0 ? 1 : 0);
  low = 0 - low;
  if (difference == 0 && low == 0) return Extended();  // exact cancellation gives +0
  // Normalise. A shift of more than one place only happens when nothing was
  // made sticky (the operands were at most one place apart).
  if (difference == 0) {
    difference = low;
    low = 0;
    exponent -= 64;
  }
  const int shift = std::countl_zero(difference);
  if (shift != 0) {
    difference = (difference << shift) | (low >> (64 - shift));
    low <<= shift;
    exponent -= shift;
  }
  return roundToWorking(a.negative_, exponent, difference, low);
}

inline Extended operator+(Extended a, Extended b) { return Extended::add(a, b); }

inline Extended operator-(Extended a, Extended b) {
  b.negative_ = !b.negative_;
  return Extended::add(a, b);
}

inline Extended operator*(Extended a, Extended b) {
  const bool negative = a.negative_ != b.negative_;
  if (a.isZero() || b.isZero()) return Extended(negative, 0, 0);
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128).
  WordPair product = multiplyWords(a.significand_, b.significand_);
  std::int32_t exponent = a.exponent_ + b.exponent_;
  if ((product.high & Extended::kTopBit) == 0) {
    product.high = (product.high << 1) | (product.low >> 63);
    product.low <<= 1;
    exponent -= 1;
  }
  return Extended::roundToWorking(negative, exponent, product.high, product.low);
}

inline float Extended::toFloat() const {
  const std::uint32_t sign = negative_ ? 0x80000000u : 0;
  const std::int64_t top = std::int64_t{exponent_} + 63;  // the leading bit stands for 2^top
  if (top >= -126 && significand_ != 0) {
    // A normal float keeps 24 bits. Its exponent field counts up from the
    // implicit bit, so a carry into 2^24 moves it on by one, and a carry out
    // of the largest float (or anything beyond) makes the infinity's bits.
    const std::uint64_t kept = significand_ >> 40;
    const std::uint64_t rest = significand_ << 24;
    const std::uint64_t rounded = kept + (rest > kTopBit || (rest == kTopBit && (kept & 1) != 0));
    if (top > 127) return std::bit_cast<float>(sign | 0x7F800000u);
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(top + 126) << 23) + rounded;
    return std::bit_cast<float>(
        sign | static_cast<std::uint32_t>(magnitude < 0x7F800000u ? magnitude : 0x7F800000u));
  }
  // A denormal keeps the bits down to 2^-149; below half of that is zero.
  const std::int64_t dropped = 40 + (-126 - top);
  if (significand_ == 0 || dropped > 64) return std::bit_cast<float>(sign);
  const std::uint64_t kept = dropped == 64 ? 0 : significand_ >> dropped;
  const std::uint64_t rest = dropped == 64 ? significand_ : significand_ << (64 - dropped);
  const bool up = rest > kTopBit || (rest == kTopBit && (kept & 1) != 0);
  return std::bit_cast<float>(sign | static_cast<std::uint32_t>(kept + (up ? 1 : 0)));
}

}  // namespace torvanel
