#include "pace/extended.h"

#include <bit>
#include <utility>

// How the rounding works. Each operation first forms its exact result as a
// 128-bit significand (high word, low word): a product is exact in 128 bits,
// a quotient is exact as 64 bits and a remainder, and a sum is exact unless
// the smaller operand lies more than 64 places below the larger; its bits
// below the low word then only matter as "something is there", so they are
// folded into the lowest bit (a sticky bit), far below the rounding point.
// The high word, normalised, is the 64-bit result; the low word says how far
// it is from the next value up: below half a unit keeps it, above half goes up,
// exactly half goes to the even one. A carry out of the top starts a new binade.

namespace torvanel {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 DoubleWord;

WordPair multiplyWords(std::uint64_t a, std::uint64_t b) {
  const DoubleWord product = static_cast<DoubleWord>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

WordPair divideWords(WordPair dividend, std::uint64_t divisor) {
  const DoubleWord wide = (static_cast<DoubleWord>(dividend.high) << 64) | dividend.low;
  return {static_cast<std::uint64_t>(wide / divisor), static_cast<std::uint64_t>(wide % divisor)};
}
#else
WordPair multiplyWords(std::uint64_t a, std::uint64_t b) { return multiplyWordsPortable(a, b); }
WordPair divideWords(WordPair dividend, std::uint64_t divisor) {
  return divideWordsPortable(dividend, divisor);
}
#endif

Extended signedZero(bool negative) { return Extended::fromParts(negative, 0, 0); }

// Rounds high * 2^64 + low (high with its top bit set) to 64 bits and makes
// the value of it times 2^exponent.
Extended roundToWorking(bool negative, std::int32_t exponent, std::uint64_t high,
                        std::uint64_t low) {
  const bool up = low > kTopBit || (low == kTopBit && (high & 1) != 0);
  if (up && ++high == 0) return Extended::fromParts(negative, exponent + 65, kTopBit);
  return Extended::fromParts(negative, exponent + 64, high);
}

// The same from a remainder: quotient + remainder / divisor.
Extended roundQuotient(bool negative, std::int32_t exponent, std::uint64_t quotient,
                       std::uint64_t remainder, std::uint64_t divisor) {
  const std::uint64_t rest = divisor - remainder;  // remainder < divisor
  const bool up = remainder > rest || (remainder == rest && (quotient & 1) != 0);
  if (up && ++quotient == 0) return Extended::fromParts(negative, exponent + 1, kTopBit);
  return Extended::fromParts(negative, exponent, quotient);
}

// The smaller magnitude as (high, low) aligned to the larger one's words
// (larger significand * 2^64), shifted `places` down, lost bits made sticky.
WordPair alignedBelow(std::uint64_t significand, std::int64_t places) {
  if (places == 0) return {significand, 0};
  if (places < 64) return {significand >> places, significand << (64 - places)};
  if (places == 64) return {0, significand};
  if (places < 128) {
    const bool lost = (significand << (128 - places)) != 0;
    return {0, (significand >> (places - 64)) | (lost ? 1u : 0u)};
  }
  return {0, 1};
}

bool magnitudeBelow(const Extended& a, const Extended& b) {
  if (a.exponent() != b.exponent()) return a.exponent() < b.exponent();
  return a.significand() < b.significand();
}

Extended addMagnitudes(bool negative, const Extended& larger, WordPair smaller) {
  const std::uint64_t high = larger.significand() + smaller.high;
  if (high >= larger.significand()) {
    return roundToWorking(negative, larger.exponent() - 64, high, smaller.low);
  }
  // Carried into a new binade: one place down. A carry needs the smaller
  // operand less than 64 places below, so nothing was sticky and nothing of
  // the bit shifted out is lost: the low word's last bit is 0.
  const std::uint64_t low = (high << 63) | (smaller.low >> 1);
  return roundToWorking(negative, larger.exponent() - 63, (high >> 1) | kTopBit, low);
}

Extended subtractMagnitudes(bool negative, const Extended& larger, WordPair smaller) {
  const std::uint64_t low = 0 - smaller.low;
  std::uint64_t high = larger.significand() - smaller.high - (smaller.low != 0 ? 1 : 0);
  if (high == 0 && low == 0) return signedZero(false);  // exact cancellation gives +0
  std::int32_t exponent = larger.exponent() - 64;
  // Normalise. A shift of more than one place only happens when nothing was
  // made sticky (the operands were at most one place apart).
  std::uint64_t shiftedLow = low;
  if (high == 0) {
    high = shiftedLow;
    shiftedLow = 0;
    exponent -= 64;
  }
  const int shift = std::countl_zero(high);
  if (shift != 0) {
    high = (high << shift) | (shiftedLow >> (64 - shift));
    shiftedLow <<= shift;
    exponent -= shift;
  }
  return roundToWorking(negative, exponent, high, shiftedLow);
}

Extended add(Extended a, Extended b) {
  if (b.isZero()) return a.isZero() ? signedZero(a.negative() && b.negative()) : a;
  if (a.isZero()) return b;
  if (magnitudeBelow(a, b)) std::swap(a, b);
  const std::int64_t places = std::int64_t{a.exponent()} - b.exponent();
  const WordPair smaller = alignedBelow(b.significand(), places);
  if (a.negative() == b.negative()) return addMagnitudes(a.negative(), a, smaller);
  return subtractMagnitudes(a.negative(), a, smaller);
}

Extended negated(Extended x) {
  return Extended::fromParts(!x.negative(), x.exponent(), x.significand());
}

}  // namespace

Extended::Extended(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  negative_ = (bits >> 31) != 0;
  const std::int32_t biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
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

Extended Extended::fromParts(bool negative, std::int32_t exponent, std::uint64_t significand) {
  Extended x;
  x.negative_ = negative;
  if (significand != 0) {
    const int shift = std::countl_zero(significand);
    x.significand_ = significand << shift;
    x.exponent_ = exponent - shift;
  }
  return x;
}

float Extended::toFloat() const {
  const std::uint32_t sign = negative_ ? 0x80000000u : 0;
  if (significand_ == 0) return std::bit_cast<float>(sign);
  // The leading bit stands for 2^top; a float keeps 24 bits down to 2^-149.
  const std::int64_t top = std::int64_t{exponent_} + 63;
  if (top > 127) return std::bit_cast<float>(sign | 0x7F800000u);
  const std::int64_t dropped = top >= -126 ? 40 : 40 + (-126 - top);
  if (dropped > 64) return std::bit_cast<float>(sign);  // below half the smallest denormal
  const std::uint64_t kept = dropped == 64 ? 0 : significand_ >> dropped;
  const std::uint64_t rest = dropped == 64 ? significand_ : significand_ << (64 - dropped);
  const bool up = rest > kTopBit || (rest == kTopBit && (kept & 1) != 0);
  const std::uint64_t rounded = kept + (up ? 1 : 0);
  // A denormal's bits are its significand; a normal's exponent field counts up
  // from the implicit bit, so a carry into 2^24 moves it on by one, and a carry
  // out of the largest float makes the infinity's bits.
  const std::uint64_t field = top >= -126 ? static_cast<std::uint64_t>(top + 126) << 23 : 0;
  const std::uint64_t magnitude = field + rounded;
  if (magnitude >= 0x7F800000u) return std::bit_cast<float>(sign | 0x7F800000u);
  return std::bit_cast<float>(sign | static_cast<std::uint32_t>(magnitude));
}

Extended operator+(Extended a, Extended b) { return add(a, b); }

Extended operator-(Extended a, Extended b) { return add(a, negated(b)); }

Extended operator*(Extended a, Extended b) {
  const bool negative = a.negative() != b.negative();
  if (a.isZero() || b.isZero()) return signedZero(negative);
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128).
  WordPair product = multiplyWords(a.significand(), b.significand());
  std::int32_t exponent = a.exponent() + b.exponent();
  if ((product.high & kTopBit) == 0) {
    product.high = (product.high << 1) | (product.low >> 63);
    product.low <<= 1;
    exponent -= 1;
  }
  return roundToWorking(negative, exponent, product.high, product.low);
}

Extended operator/(Extended a, Extended b) {
  const bool negative = a.negative() != b.negative();
  if (a.isZero()) return signedZero(negative);
  // The dividend's significand times 2^64, or 2^63 when it is the larger, so
  // that the quotient has exactly 64 bits.
  const bool larger = a.significand() >= b.significand();
  const WordPair dividend =
      larger ? WordPair{a.significand() >> 1, a.significand() << 63} : WordPair{a.significand(), 0};
  const std::int32_t exponent = a.exponent() - b.exponent() - (larger ? 63 : 64);
  const WordPair division = divideWords(dividend, b.significand());
  return roundQuotient(negative, exponent, division.high, division.low, b.significand());
}

WordPair multiplyWordsPortable(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kHalf = 0xFFFFFFFFu;
  const std::uint64_t lowLow = (a & kHalf) * (b & kHalf);
  const std::uint64_t lowHigh = (a & kHalf) * (b >> 32);
  const std::uint64_t highLow = (a >> 32) * (b & kHalf);
  const std::uint64_t highHigh = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kHalf) + (highLow & kHalf);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & kHalf)};
}

// Long division in 32-bit digits (Knuth's algorithm D for a two-digit
// divisor): each quotient digit is estimated from the divisor's top digit and
// corrected at most twice.
WordPair divideWordsPortable(WordPair dividend, std::uint64_t divisor) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const std::uint64_t divisorHigh = divisor >> 32;
  const std::uint64_t divisorLow = divisor & (kBase - 1);
  std::uint64_t partial = dividend.high;
  std::uint64_t quotient = 0;
  for (const std::uint64_t digit : {dividend.low >> 32, dividend.low & (kBase - 1)}) {
    std::uint64_t estimate = partial / divisorHigh;
    std::uint64_t rest = partial - estimate * divisorHigh;
    while (estimate >= kBase || estimate * divisorLow > ((rest << 32) | digit)) {
      --estimate;
      rest += divisorHigh;
      if (rest >= kBase) break;
    }
    partial = ((partial << 32) | digit) - estimate * divisor;  // fits: it is below the divisor
    quotient = (quotient << 32) | estimate;
  }
  return {quotient, partial};
}

}  // namespace torvanel
