#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/double_words.h"

namespace torvanel {

namespace {

// Every float is an integer times a power of two no smaller than 2^-149, so
// its exact decimal expansion has at most 112 significant digits (the widest
// is a 24-bit significand times 5^149). Only the first 17 of them matter:
// the 16-digit rounding looks at the 17th and no further.
constexpr int kNeededDigits = 17;   // the 16 kept and the one that rounds them
constexpr int kWorkingDigits = 16;  // kept before the screen rounding
constexpr int kShownDigits = 7;     // at most this many reach the screen
constexpr int kPlainLimit = 7;      // digit places before / after the point
constexpr float kSmallWholeLimit = 1e7f;  // whole numbers below it have at most 7 digits

// The range of binary exponents handled in 64-bit integers. A fraction of up
// to 60 bits times 10 stays below 2^64; an integer m * 2^e with m < 2^24 and
// e up to 40 does too.
constexpr int kLowestFastExponent = -60;
constexpr int kHighestFastExponent = 40;

// The significant digits of a magnitude, d0 d1 d2 ... with d0 standing at
// the power of ten `leadPower`; the first 17 of them, truncated. There is
// room to write a little past them: a whole 64-bit number, or a few limbs.
struct Digits {
  char text[32] = {};
  int count = 0;
  int leadPower = 0;
};

// The digits of a whole number, straight into place (a 64-bit number has at
// most 20, and there is room for far more); only the first 17 are kept.
void appendDigits(Digits& digits, std::uint64_t whole) {
  const char* end = std::to_chars(digits.text, digits.text + sizeof digits.text, whole).ptr;
  const int length = static_cast<int>(end - digits.text);
  digits.leadPower = length - 1;
  digits.count = std::min(length, kNeededDigits);
}

// The digits of significand * 2^exponent in 64-bit integers: the whole part
// printed, then the binary fraction multiplied out by ten one digit at a time
// (each product is exact, so every digit is).
Digits fastDigits(std::uint64_t significand, int exponent) {
  Digits digits;
  if (exponent >= 0) {
    appendDigits(digits, significand << exponent);
    return digits;
  }
  const int shift = -exponent;
  const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  const std::uint64_t whole = significand >> shift;
  std::uint64_t fraction = significand & mask;
  if (whole != 0) appendDigits(digits, whole);
  if (whole == 0) {
    // Below 1: the zeros between the point and the first significant digit
    // are places, not digits (the fraction is not 0, so one digit comes).
    digits.leadPower = 0;
    std::uint64_t digit = 0;
    do {
      fraction *= 10;
      digit = fraction >> shift;
      fraction &= mask;
      --digits.leadPower;
    } while (digit == 0);
    digits.text[digits.count++] = static_cast<char>('0' + digit);
  }
  // The count in a local: a store of a char may alias anything, so the
  // count in the struct would be read back after every digit.
  int count = digits.count;
  while (fraction != 0 && count < kNeededDigits) {
    fraction *= 10;
    digits.text[count++] = static_cast<char>('0' + (fraction >> shift));
    fraction &= mask;
  }
  digits.count = count;
  return digits;
}

// Beyond 64 bits: a whole number of up to 112 decimal digits in limbs of
// nine digits, the lowest first.
constexpr std::uint32_t kLimbBase = 1'000'000'000;
constexpr int kLimbDigits = 9;
constexpr int kMostLimbs = 14;

struct WideWhole {
  std::uint32_t limbs[kMostLimbs];
  int count;
};

void multiply(WideWhole& whole, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < whole.count; ++i) {
    const std::uint64_t product = std::uint64_t{whole.limbs[i]} * factor + carry;
    whole.limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
    carry = product / kLimbBase;
  }
  for (; carry != 0; carry /= kLimbBase) whole.limbs[whole.count++] = static_cast<std::uint32_t>(carry % kLimbBase);
}

// The digits of significand * 2^exponent for the very large and the very
// small, exactly: a large one is the whole number significand * 2^exponent;
// a small one is significand * 5^k / 10^k with k = -exponent, the digits of
// the whole number significand * 5^k with the point k places from its end.
Digits wideDigits(std::uint64_t significand, int exponent) {
  WideWhole whole{{static_cast<std::uint32_t>(significand)}, 1};  // below 2^24
  const bool large = exponent > 0;
  const std::uint32_t factor = large ? 2 : 5;
  // The largest powers of 2 and 5 below 2^32: 2^31 and 5^13.
  const std::uint32_t step = large ? std::uint32_t{1} << 31 : 1'220'703'125;
  const int stepPower = large ? 31 : 13;
  int power = std::abs(exponent);
  for (; power >= stepPower; power -= stepPower) multiply(whole, step);
  std::uint32_t rest = 1;
  for (; power > 0; --power) rest *= factor;
  multiply(whole, rest);

  Digits digits;
  const int top = whole.count - 1;
  int length = static_cast<int>(std::to_chars(digits.text, digits.text + kLimbDigits, whole.limbs[top]).ptr -
                                digits.text);
  const int allDigits = length + top * kLimbDigits;
  for (int limb = top - 1; limb >= 0 && length < kNeededDigits; --limb) {
    std::uint32_t value = whole.limbs[limb];
    for (int place = length + kLimbDigits - 1; place >= length; --place, value /= 10) {
      digits.text[place] = static_cast<char>('0' + value % 10);
    }
    length += kLimbDigits;
  }
  digits.count = std::min(length, kNeededDigits);
  digits.leadPower = allDigits - 1 + (large ? 0 : exponent);
  return digits;
}

void dropTrailingZeros(Digits& digits) {
  while (digits.count > 1 && digits.text[digits.count - 1] == '0') --digits.count;
}

// Keeps `keep` digits; when the first dropped digit is 5 or more the kept
// number goes up by one in its last place. A carry through all nines leaves
// the single digit 1 one power higher (9999999|5 -> 1 at the next power).
void roundAt(Digits& digits, int keep) {
  if (digits.count <= keep) return;
  const bool up = digits.text[keep] >= '5';
  digits.count = keep;
  for (int place = keep - 1; up && place >= 0; --place) {
    if (digits.text[place] != '9') {
      ++digits.text[place];
      break;
    }
    digits.text[place] = '0';
    if (place == 0) {
      digits.text[0] = '1';
      digits.count = 1;
      ++digits.leadPower;
    }
  }
  dropTrailingZeros(digits);
}

// Writes `count` copies of `c` at `out`; returns the end.
char* fill(char* out, int count, char c) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

// The shown digits (at most 7) as the bytes of one 64-bit word, in the
// order in which they are stored: built in a register and stored whole,
// instead of stored one by one and read back as a block (a read that the
// processor cannot forward from narrower stores, and so waits for).
struct ShownDigits {
  std::uint64_t word = 0;  // digit i is stored byte i; byte 7 is 0
  int count = 0;
  int leadPower = 0;
};

constexpr bool kLittleEndian = std::endian::native == std::endian::little;
static_assert(kLittleEndian || std::endian::native == std::endian::big);

// Where stored byte `place` (0 to 7) lies in the word.
constexpr int byteShift(int place) { return kLittleEndian ? 8 * place : 56 - 8 * place; }

std::uint64_t byteAt(std::uint8_t byte, int place) { return std::uint64_t{byte} << byteShift(place); }

std::uint8_t firstByte(std::uint64_t word) { return static_cast<std::uint8_t>(word >> byteShift(0)); }

// The word without its first `count` (below 8) bytes: the rest moves up.
std::uint64_t dropBytes(std::uint64_t word, int count) {
  return kLittleEndian ? word >> (8 * count) : word << (8 * count);
}

// Stores all 8 bytes: there is room behind every text (kNumberTextRoom).
char* store(char* out, std::uint64_t word, int count) {
  std::memcpy(out, &word, sizeof word);
  return out + count;
}

static_assert(kNumberTextRoom >= NumberChars::kMostLength + sizeof(std::uint64_t));

// The count of digits up to the last one that is not 0.
int significantCount(std::uint64_t word) {
  constexpr std::uint64_t kZeros = kLittleEndian ? 0x0030303030303030ULL : 0x3030303030303000ULL;
  const std::uint64_t beyondZero = word ^ kZeros;  // 0 in the bytes that hold a 0 digit
  return kLittleEndian ? (71 - std::countl_zero(beyondZero)) / 8 : (63 - std::countr_zero(beyondZero)) / 8 + 1;
}

// D x 10^k written out: 46.2, .25, 1200, .0001234. No zero before the point.
char* writePlain(char* out, const ShownDigits& digits, int lastPower) {
  const int n = digits.count;
  if (lastPower >= 0) {
    out = store(out, digits.word, n);
    return fill(out, lastPower, '0');
  }
  const int wholeDigits = n + lastPower;  // digits before the point
  if (wholeDigits > 0) {
    out = store(out, digits.word, wholeDigits);
    *out++ = '.';
    return store(out, dropBytes(digits.word, wholeDigits), n - wholeDigits);
  }
  *out++ = '.';
  out = fill(out, -wholeDigits, '0');
  return store(out, digits.word, n);
}

// 1E+07, 1.234568E+07, 1.401298E-45: always two exponent digits, which is
// enough for every float (1E-45 up to 3.4E+38).
char* writeExponent(char* out, const ShownDigits& digits) {
  *out++ = static_cast<char>(firstByte(digits.word));
  if (digits.count > 1) {
    *out++ = '.';
    out = store(out, dropBytes(digits.word, 1), digits.count - 1);
  }
  *out++ = 'E';
  *out++ = digits.leadPower < 0 ? '-' : '+';
  const int power = std::abs(digits.leadPower);
  *out++ = static_cast<char>('0' + power / 10);
  *out++ = static_cast<char>('0' + power % 10);
  return out;
}

// ---- The usual sizes, in 64-bit integers --------------------------------

// Powers of ten as 64-bit integers, 10^0 to 10^19.
constexpr std::uint64_t kPowersOfTen[] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL,
};

// The power of ten of the leading digit of a whole number of at least 1:
// log10(2) is about 1233 / 4096, so the bit width gives it or one more.
int leadPowerOf(std::uint64_t whole) {
  const int estimate = (std::bit_width(whole) * 1233) >> 12;
  return whole < kPowersOfTen[estimate] ? estimate - 1 : estimate;
}

// floor(a * b / 2^shift) for 0 < shift < 64, when it fits in 64 bits.
std::uint64_t multiplyShift(std::uint64_t a, std::uint64_t b, int shift) {
  const WordPair product = multiplyWords(a, b);
  return (product.high << (64 - shift)) | (product.low >> shift);
}

// The 17 leading digits, truncated, as one number D with 10^16 <= D < 10^17,
// for magnitudes from 10^-3 up to the 64-bit whole numbers: false for the
// rest. significand * 2^exponent with exponent in the fast range.
bool seventeenDigits(std::uint64_t significand, int exponent, std::uint64_t& leading, int& leadPower) {
  if (exponent >= 0) {
    const std::uint64_t whole = significand << exponent;
    leadPower = leadPowerOf(whole);
    const int scale = kNeededDigits - 1 - leadPower;
    leading = scale >= 0 ? whole * kPowersOfTen[scale] : whole / kPowersOfTen[-scale];
    return true;
  }
  const int shift = -exponent;
  const std::uint64_t whole = significand >> shift;
  const std::uint64_t fraction = significand & ((std::uint64_t{1} << shift) - 1);
  if (whole != 0) {
    // At most 8 whole digits (below 2^24): the fraction gives the rest.
    leadPower = leadPowerOf(whole);
    const int scale = kNeededDigits - 1 - leadPower;
    leading = whole * kPowersOfTen[scale] + multiplyShift(fraction, kPowersOfTen[scale], shift);
    return true;
  }
  // Below 1: the place of the leading digit from the fraction alone.
  leadPower = -1;
  while (leadPower >= -3 && multiplyShift(fraction, kPowersOfTen[-leadPower], shift) == 0) --leadPower;
  if (leadPower < -3) return false;
  leading = multiplyShift(fraction, kPowersOfTen[kNeededDigits - 1 - leadPower], shift);
  return true;
}

// `number` without its last `drop` digits, `keptDigits` of them left, one up
// in the last kept place when the first dropped digit is 5 or more. A carry
// to one digit more (9999999|5) is the single digit 1 one power higher.
std::uint64_t roundOff(std::uint64_t number, int drop, int& leadPower, int keptDigits) {
  const std::uint64_t rounded = (number + 5 * kPowersOfTen[drop - 1]) / kPowersOfTen[drop];
  if (rounded == kPowersOfTen[keptDigits]) {
    ++leadPower;
    return kPowersOfTen[keptDigits - 1];
  }
  return rounded;
}

// "00" to "99": two digits at once.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The two digits of `pair` (below 100) as stored bytes `place` and `place` + 1.
std::uint64_t pairAt(std::uint32_t pair, int place) {
  std::uint16_t bytes = 0;
  std::memcpy(&bytes, kDigitPairs.data() + 2 * pair, sizeof bytes);
  return std::uint64_t{bytes} << (kLittleEndian ? 8 * place : 48 - 8 * place);
}

// The 7 digits of a number below 10^7, leading zeros and all: 1 and 2 pairs
// from the two halves, worked out side by side.
std::uint64_t sevenDigits(std::uint32_t number) {
  const std::uint32_t high = number / 10000;
  const std::uint32_t low = number % 10000;
  return byteAt(static_cast<std::uint8_t>('0' + high / 100), 0) | pairAt(high % 100, 1) |
         pairAt(low / 100, 3) | pairAt(low % 100, 5);
}

// The shown digits from the 17 leading ones: rounded to 16, then to 7, the
// trailing zeros dropped.
ShownDigits shownDigits(std::uint64_t leading, int leadPower) {
  const std::uint64_t sixteen = roundOff(leading, 1, leadPower, kWorkingDigits);
  const auto seven = static_cast<std::uint32_t>(
      roundOff(sixteen, kWorkingDigits - kShownDigits, leadPower, kShownDigits));
  ShownDigits digits;
  digits.word = sevenDigits(seven);
  digits.count = significantCount(digits.word);
  digits.leadPower = leadPower;
  return digits;
}

// The digits worked out one by one, as a word.
ShownDigits packed(const Digits& digits) {
  ShownDigits shown;
  for (int i = 0; i < digits.count; ++i) shown.word |= byteAt(static_cast<std::uint8_t>(digits.text[i]), i);
  shown.count = digits.count;
  shown.leadPower = digits.leadPower;
  return shown;
}

// A positive finite float's shown digits.
ShownDigits roundedDigits(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 23);
  std::uint64_t significand = bits & 0x7FFFFF;
  int exponent = -149;  // denormals
  if (biased != 0) {
    significand |= 0x800000;
    exponent = biased - 150;
  }
  const int zeroBits = std::countr_zero(significand);
  significand >>= zeroBits;
  exponent += zeroBits;
  const bool fast = exponent >= kLowestFastExponent && exponent <= kHighestFastExponent;
  std::uint64_t leading = 0;
  int leadPower = 0;
  if (fast && seventeenDigits(significand, exponent, leading, leadPower)) return shownDigits(leading, leadPower);
  Digits digits = fast ? fastDigits(significand, exponent) : wideDigits(significand, exponent);
  dropTrailingZeros(digits);
  roundAt(digits, kWorkingDigits);
  roundAt(digits, kShownDigits);
  return packed(digits);
}

}  // namespace

char* writeNumberText(float value, char* out) {
  char* const text = out;
  *out++ = std::signbit(value) ? '-' : ' ';
  const float magnitude = std::fabs(value);
  if (magnitude < kSmallWholeLimit && magnitude == static_cast<float>(static_cast<std::int32_t>(magnitude))) {
    // A whole number of up to 7 digits is shown as it is (and 0 as " 0").
    const auto whole = static_cast<std::uint32_t>(magnitude);
    const int count = leadPowerOf(whole | 1) + 1;  // 0 has one digit, as 1 has
    out = store(out, dropBytes(sevenDigits(whole), kShownDigits - count), count);
    if (magnitude == 0) text[0] = ' ';
  } else {
    const ShownDigits digits = roundedDigits(magnitude);
    // The form follows the place of the last digit, not the size: .0123456
    // ends 7 places after the point and stays plain, .01234567 does not.
    const int lastPower = digits.leadPower - (digits.count - 1);
    const bool exponentForm = lastPower + digits.count > kPlainLimit || lastPower < -kPlainLimit;
    out = exponentForm ? writeExponent(out, digits) : writePlain(out, digits, lastPower);
  }
  return out;
}

NumberChars numberChars(float value) {
  NumberChars chars;
  chars.length = static_cast<int>(writeNumberText(value, chars.text) - chars.text);
  return chars;
}

std::string numberText(float value) { return std::string(numberChars(value).view()); }

}  // namespace torvanel
