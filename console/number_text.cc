#include "console/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/double_words.h"
#include "console/item_reader.h"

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

// The shown digits (at most 7) as the bytes of one 64-bit word, built in a
// register and stored whole, instead of stored one by one and read back as a
// block (a read that the processor cannot forward from narrower stores, and
// so waits for). The word is in the order of the text on every machine: its
// byte i (bits 8i to 8i + 7) is the text's byte i; only the store turns it
// into the machine's order.
struct ShownDigits {
  std::uint64_t word = 0;  // the digit characters; byte 7 is 0
  int count = 0;
  int leadPower = 0;
};

constexpr std::uint64_t kByte = 0xFF;
constexpr std::uint64_t kLastByte = std::uint64_t{1} << 56;  // the low bit of byte 7
// '0' in each of the 8 bytes: digit values 0 to 9 become their characters.
constexpr std::uint64_t kZeroCharacters = 0x3030303030303030ULL;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// The word's bytes in the machine's order for a store: reversed on a
// big-endian machine.
std::uint64_t machineOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return word;
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i, word >>= 8) swapped = (swapped << 8) | (word & kByte);
  return swapped;
}

// The word without its first `count` (below 8) bytes: the rest moves up.
std::uint64_t dropBytes(std::uint64_t word, int count) { return word >> (8 * count); }

// Stores all 8 bytes: there is room behind every text (kNumberTextRoom).
char* store(char* out, std::uint64_t word, int count) {
  const std::uint64_t bytes = machineOrder(word);
  std::memcpy(out, &bytes, sizeof bytes);
  return out + count;
}

static_assert(kNumberTextRoom >= NumberChars::kMostLength + sizeof(std::uint64_t));

// The 8 decimal digits of a number below 10^8, leading zeros and all, as
// digit values (0 to 9) in the bytes of a word, the first digit in byte 0.
// Each step splits every lane of the word at once, by a multiplication that
// divides exactly in the lane's range: the number into two halves of 4
// digits (the first in the low half), each half into two pairs
// (x * 10486 >> 20 is x / 100 below 43,699), each pair into two digits
// (x * 103 >> 10 is x / 10 below 179). No lane's product reaches the next.
//   12345678 -> halves 1234 | 5678 -> pairs 12 34 | 56 78 -> 1 2 3 4 5 6 7 8
std::uint64_t digitsOfHalves(std::uint64_t halves) {
  const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F'0000007FULL;
  const std::uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F'000F000FULL;
  return tens | (pairs - tens * 10) << 8;
}

std::uint64_t digitValues(std::uint32_t number) {
  const std::uint32_t high = number / 10000;
  return digitsOfHalves(high | std::uint64_t{number - high * 10000} << 32);
}

// The same for the whole numbers, most of which (lengths, calls, distances)
// are below 10^4: their first half is 0, with no division to find it.
std::uint64_t wholeDigitValues(std::uint32_t whole) {
  if (whole < 10000) [[likely]] return digitsOfHalves(std::uint64_t{whole} << 32);
  return digitValues(whole);
}

// The count of digits up to the last one that is not 0, from digit values
// that are not all 0.
int significantCount(std::uint64_t values) { return (71 - std::countl_zero(values)) / 8; }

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
  *out++ = static_cast<char>(digits.word & kByte);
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

// The form follows the place of the last digit, not the size: .0123456
// ends 7 places after the point and stays plain, .01234567 does not.
inline char* writeRounded(char* out, const ShownDigits& digits) {
  const int lastPower = digits.leadPower - (digits.count - 1);
  const bool exponentForm = lastPower + digits.count > kPlainLimit || lastPower < -kPlainLimit;
  return exponentForm ? writeExponent(out, digits) : writePlain(out, digits, lastPower);
}

// A magnitude as significand * 2^exponent with an odd significand.
struct Binary {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// For positive finite floats only.
Binary binaryOf(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 23);
  Binary binary{bits & 0x7FFFFF, -149};  // denormals
  if (biased != 0) {
    binary.significand |= 0x800000;
    binary.exponent = biased - 150;
  }
  const int zeroBits = std::countr_zero(binary.significand);
  binary.significand >>= zeroBits;
  binary.exponent += zeroBits;
  return binary;
}

bool inFastRange(const Binary& binary) {
  return binary.exponent >= kLowestFastExponent && binary.exponent <= kHighestFastExponent;
}

// The text from the digits worked out one by one and rounded as digits: for
// every float, but slower than the integer arithmetic of the usual sizes
// below, and so kept out of their way: out of line, so that its digits and
// limbs take no room in the usual sizes' frame, and reached last, by a jump
// where the caller has nothing left to do.
[[gnu::noinline]] char* writeDigitByDigit(char* out, const Binary& binary) {
  Digits digits =
      inFastRange(binary) ? fastDigits(binary.significand, binary.exponent) : wideDigits(binary.significand, binary.exponent);
  dropTrailingZeros(digits);
  roundAt(digits, kWorkingDigits);
  roundAt(digits, kShownDigits);
  ShownDigits shown;
  for (int i = 0; i < digits.count; ++i) shown.word |= std::uint64_t{static_cast<std::uint8_t>(digits.text[i])} << 8 * i;
  shown.count = digits.count;
  shown.leadPower = digits.leadPower;
  return writeRounded(out, shown);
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
// for the magnitudes from 10^-3 up to the 64-bit whole numbers: false for
// the rest.
bool seventeenDigits(const Binary& binary, std::uint64_t& leading, int& leadPower) {
  if (!inFastRange(binary)) return false;
  if (binary.exponent >= 0) {
    const std::uint64_t whole = binary.significand << binary.exponent;
    leadPower = leadPowerOf(whole);
    const int scale = kNeededDigits - 1 - leadPower;
    leading = scale >= 0 ? whole * kPowersOfTen[scale] : whole / kPowersOfTen[-scale];
    return true;
  }
  // significand * 2^-shift: D is floor(significand * 10^(16 - p) / 2^shift)
  // for the place p of the leading digit, a product of at most 24 + 54 bits
  // taken whole, whose quotient is below 10^17.
  const int shift = -binary.exponent;
  const std::uint64_t fraction = binary.significand;
  // A whole part gives the place of the leading digit (p from 0 to 6: a
  // float with a fraction is below 2^23).
  if (const std::uint64_t whole = fraction >> shift; whole != 0) {
    leadPower = leadPowerOf(whole);
    leading = multiplyShift(fraction, kPowersOfTen[kNeededDigits - 1 - leadPower], shift);
    return true;
  }
  // Below 1, all fraction: the place of the leading digit from its first digits.
  leadPower = -1;
  while (leadPower >= -3 && multiplyShift(fraction, kPowersOfTen[-leadPower], shift) == 0) --leadPower;
  if (leadPower < -3) return false;
  leading = multiplyShift(fraction, kPowersOfTen[kNeededDigits - 1 - leadPower], shift);
  return true;
}

// The 17 leading digits D rounded to 16, then to 7, each time half a unit
// of the last kept place added and the rest cut off. The two roundings are
// one: floor((floor((D + 5) / 10) + 5 * 10^8) / 10^9) is
// floor((D + 5 + 5 * 10^9) / 10^10), because a whole number added inside a
// floor can be added before it, and floor(floor(y / a) / b) is
// floor(y / (a * b)). It can differ from a single rounding of D to 7
// digits: 1.2345674999999995 rounds up to 1.234568, through 1.234567500000000.
std::uint32_t roundedToSeven(std::uint64_t leading) {
  constexpr int kDropped = kNeededDigits - kShownDigits;
  constexpr std::uint64_t kBothHalves = 5 * kPowersOfTen[kDropped - 1] + 5;
  return static_cast<std::uint32_t>((leading + kBothHalves) / kPowersOfTen[kDropped]);
}

// The magnitude rounded to 7 digits, a number from 10^6 to 10^7 (10^7 after
// a carry through all nines), and the place of its leading digit, in 64-bit
// integers: for every float but the very large and the very small (false
// for those).
bool roundedInIntegers(float magnitude, std::uint32_t& seven, int& leadPower) {
  std::uint64_t leading = 0;
  if (!seventeenDigits(binaryOf(magnitude), leading, leadPower)) return false;
  seven = roundedToSeven(leading);
  return true;
}

// The shown digits of a number rounded to 7 digits, the trailing zeros
// dropped. A carry to one digit more (9999999|5) is the single digit 1 one
// power higher.
ShownDigits shownDigits(std::uint32_t seven, int leadPower) {
  const bool carried = seven == kPowersOfTen[kShownDigits];
  seven = carried ? static_cast<std::uint32_t>(kPowersOfTen[kShownDigits - 1]) : seven;
  const std::uint64_t values = dropBytes(digitValues(seven), 1);  // 7 digits: the 8th's leading 0 dropped
  return {values + dropBytes(kZeroCharacters, 1), significantCount(values), leadPower + carried};
}

// A whole number below 10^7 as it is, 0 as "0": its 8 digits worked out,
// then the leading zeros dropped, all but the last digit's.
char* writeWhole(char* out, std::uint32_t whole) {
  const std::uint64_t values = wholeDigitValues(whole);
  const int leadingZeros = std::countr_zero(values | kLastByte) / 8;
  return store(out, dropBytes(values + kZeroCharacters, leadingZeros), 8 - leadingZeros);
}

// The sign position: "-" for the negative, a blank for the rest, -0 too.
char* writeSign(char* out, float value) {
  *out = value < 0 ? '-' : ' ';
  return out + 1;
}

}  // namespace

char* writeNumberText(float value, char* out) {
  out = writeSign(out, value);
  const float magnitude = std::fabs(value);
  const std::uint32_t whole = magnitude < kSmallWholeLimit ? static_cast<std::uint32_t>(magnitude) : 0;
  if (magnitude == static_cast<float>(whole)) return writeWhole(out, whole);
  std::uint32_t seven = 0;
  int leadPower = 0;
  if (!roundedInIntegers(magnitude, seven, leadPower)) return writeDigitByDigit(out, binaryOf(magnitude));
  return writeRounded(out, shownDigits(seven, leadPower));
}

char* writeNumberTextDigitByDigit(float value, char* out) {
  out = writeSign(out, value);
  const float magnitude = std::fabs(value);
  if (magnitude == 0) {  // no significant digit to work out
    *out = '0';
    return out + 1;
  }
  return writeDigitByDigit(out, binaryOf(magnitude));
}

bool shownAsTyped(std::int64_t digits, int places, std::size_t length) {
  if (digits < 0 || length == 0 || length > kLongestShownAsTyped) return false;
  // The count of digits from the first that is not 0 (1 for 0 itself).
  const int significant = digits == 0 ? 1 : leadPowerOf(static_cast<std::uint64_t>(digits)) + 1;
  if (places < 0) return significant <= kPlainLimit && length == static_cast<std::size_t>(significant);
  // Behind the point: none of 0 last, none more than the plain form shows,
  // no more than 6 significant, from .001 up (digits of at least
  // 10^(places - 3)), and no zero before the point: «.05» is 2 places of 5.
  constexpr int kPlacesWithinOneThousandth = 3;
  const std::size_t shortest = static_cast<std::size_t>(std::max(places, significant)) + 1;
  return places != 0 && digits % 10 != 0 && places <= kPlainLimit && significant <= kShownDigits - 1 &&
         significant > places - kPlacesWithinOneThousandth && length == shortest;
}

bool shownAsTyped(std::string_view typed) {
  // Only digits and a point: no blank, sign or exponent.
  PlainDecimal plain;
  return readPlainDigits(typed, 0, plain) && shownAsTyped(plain.digits, plain.places, typed.size());
}

NumberChars numberChars(float value) {
  NumberChars chars;
  chars.length = static_cast<int>(writeNumberText(value, chars.text) - chars.text);
  return chars;
}

std::string numberText(float value) { return std::string(numberChars(value).view()); }

}  // namespace torvanel
