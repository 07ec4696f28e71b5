#include "pace/extended.h"

namespace torvanel {

namespace {

#if defined(__SIZEOF_INT128__)
WordPair divideWords(WordPair dividend, std::uint64_t divisor) {
  const DoubleWord wide = (static_cast<DoubleWord>(dividend.high) << 64) | dividend.low;
  return {static_cast<std::uint64_t>(wide / divisor), static_cast<std::uint64_t>(wide % divisor)};
}
#else
WordPair divideWords(WordPair dividend, std::uint64_t divisor) {
  return divideWordsPortable(dividend, divisor);
}
#endif

}  // namespace

Extended operator/(Extended a, Extended b) {
  const bool negative = a.negative() != b.negative();
  if (a.isZero()) return Extended::fromParts(negative, 0, 0);
  // By a power of two (the constants 2 and 8): exact.
  if (b.significand() == Extended::kTopBit) {
    return Extended::fromParts(negative, a.exponent() - b.exponent() - 63, a.significand());
  }
  // The dividend's significand times 2^64, or 2^63 when it is the larger, so
  // that the quotient has exactly 64 bits.
  const bool larger = a.significand() >= b.significand();
  const WordPair dividend =
      larger ? WordPair{a.significand() >> 1, a.significand() << 63} : WordPair{a.significand(), 0};
  const std::int32_t exponent = a.exponent() - b.exponent() - (larger ? 63 : 64);
  const WordPair division = divideWords(dividend, b.significand());
  // Rounded from the remainder: quotient + remainder / divisor.
  std::uint64_t quotient = division.high;
  const std::uint64_t rest = b.significand() - division.low;  // remainder < divisor
  const bool up = division.low > rest || (division.low == rest && (quotient & 1) != 0);
  if (up && ++quotient == 0) return Extended::fromParts(negative, exponent + 1, Extended::kTopBit);
  return Extended::fromParts(negative, exponent, quotient);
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
