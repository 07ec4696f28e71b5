#include "console/number_text.h"

#include "console/item_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvanel {
namespace {

struct Shown {
  float value;
  const char* text;
};

void expectShown(const Shown* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(numberText(cases[i].value), cases[i].text)
        << "value " << cases[i].value << " (bits " << std::hex << std::bit_cast<std::uint32_t>(cases[i].value) << ")";
  }
}

TEST(NumberText, ShowsSevenDigitsWithoutZeroBeforeThePoint) {
  const Shown cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {5.0f, " 5"},
      {-1.0f, "-1"},
      {46.2f, " 46.2"},
      {0.25f, " .25"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {2.0f / 3.0f, " .6666667"},
      {90.99999f, " 90.99999"},
      {123.45678f, " 123.4568"},
      {999999.95f, " 999999.9"},  // the float is 999999.9375
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {0.0001234f, " .0001234"},
      {0.00001234f, " 1.234E-05"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {0.00000001f, " 1E-08"},
      {-123.45678f, "-123.4568"},
      {-0.00001234f, "-1.234E-05"},
      {1200.0f, " 1200"},
      // Whole numbers at each change of their count of digits.
      {9.0f, " 9"},
      {10.0f, " 10"},
      {99.0f, " 99"},
      {100.0f, " 100"},
      {1000000.0f, " 1000000"},
      {-7654321.0f, "-7654321"},
  };
  expectShown(cases, std::size(cases));
}

TEST(NumberText, TieAtEighthDigitRoundsUp) {
  const Shown cases[] = {
      {16777205.0f, " 1.677721E+07"},  // not 1.67772E+07
      {1234567.5f, " 1234568"},
      {-1234567.5f, "-1234568"},
      {1234568.5f, " 1234569"},  // up from an even last digit too
  };
  expectShown(cases, std::size(cases));
}

TEST(NumberText, CarryThroughSevenNinesGainsAPlace) {
  const Shown cases[] = {
      {0.01f, " .01"},        // 0.00999999977648...
      {-0.01f, "-.01"},
      {0.0001f, " .0001"},    // 0.0000999999974737...
      {0.00001f, " .00001"},  // 0.00000999999974737...
      {0.000001f, " .000001"},  // 0.000000999999997475...
      {1.9999999f, " 2"},       // 1.99999988079...: the fraction rounds away
      {-1234.0001f, "-1234"},   // -1234.00012207...
      {12.000001f, " 12"},      // 12.0000009536...
  };
  expectShown(cases, std::size(cases));
}

TEST(NumberText, FormFollowsThePlaceOfTheLastDigit) {
  const Shown cases[] = {
      {0.0123456f, " .0123456"},       // last digit 7 places after the point
      {0.01234567f, " 1.234567E-02"},  // 8 places: exponent form
      {0.1234567f, " .1234567"},
      {1234567.0f, " 1234567"},
      {12345670.0f, " 1.234567E+07"},  // 8 places before the point
      {0.00000012f, " 1.2E-07"},
      {0.0000012f, " .0000012"},
  };
  expectShown(cases, std::size(cases));
}

TEST(NumberText, ExtremesOfTheFloatRange) {
  const Shown cases[] = {
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {-std::numeric_limits<float>::max(), "-3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {-std::numeric_limits<float>::denorm_min(), "-1.401298E-45"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
  };
  expectShown(cases, std::size(cases));
}

// ---- An independent check over many floats ---------------------------------

// The exact decimal value of a float, worked out with schoolbook arithmetic
// on a digit array: m * 2^e is m doubled e times, or m * 5^-e shifted -e
// places to the right. Digits most significant first.
struct ExactDecimal {
  std::vector<int> digits;
  int leadPower = 0;  // power of ten of digits[0]
};

void multiplySmall(std::vector<int>& littleEndian, int factor) {
  int carry = 0;
  for (int& d : littleEndian) {
    const int product = d * factor + carry;
    d = product % 10;
    carry = product / 10;
  }
  while (carry != 0) {
    littleEndian.push_back(carry % 10);
    carry /= 10;
  }
}

ExactDecimal exactDecimal(float magnitude) {
  int exponent = 0;
  const float fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
  // 24 bits of significand: magnitude = integer * 2^(exponent - 24).
  auto integer = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  int twos = exponent - 24;
  std::vector<int> littleEndian;
  for (; integer != 0; integer /= 10) littleEndian.push_back(static_cast<int>(integer % 10));
  int shift = 0;
  for (; twos > 0; --twos) multiplySmall(littleEndian, 2);
  for (; twos < 0; ++twos, ++shift) multiplySmall(littleEndian, 5);
  ExactDecimal exact;
  exact.digits.assign(littleEndian.rbegin(), littleEndian.rend());
  exact.leadPower = static_cast<int>(littleEndian.size()) - 1 - shift;
  return exact;
}

// What the screen should show, as an integer D and the power k of its last
// digit: the first 17 digits, half added at the 17th, then half added at the
// 8th, done in integer arithmetic.
struct Expected {
  std::uint64_t digits;
  int lastPower;
};

Expected expectedDigits(const ExactDecimal& exact) {
  std::uint64_t first17 = 0;
  for (std::size_t i = 0; i < 17; ++i) first17 = first17 * 10 + (i < exact.digits.size() ? exact.digits[i] : 0);
  std::uint64_t value = (first17 + 5) / 10;  // 16 digits, or 10^16 after a carry
  int lastPower = exact.leadPower - 15;
  while (value % 10 == 0) {
    value /= 10;
    ++lastPower;
  }
  std::uint64_t scale = 1;
  int extra = 0;
  for (std::uint64_t v = value; v >= 100000000; v /= 10) {
    scale *= 10;
    ++extra;
  }
  if (value >= 10000000) {  // 8 digits or more: round at the 8th
    value = (value / scale + 5) / 10;
    lastPower += extra + 1;
    while (value % 10 == 0) {
      value /= 10;
      ++lastPower;
    }
  }
  return {value, lastPower};
}

int digitCount(std::uint64_t value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

void checkAgainstExact(float value) {
  if (value == 0 || !std::isfinite(value)) return;  // zero has a row of its own
  const std::string text = numberText(value);
  const Expected expected = expectedDigits(exactDecimal(std::fabs(value)));
  const int n = digitCount(expected.digits);
  const std::string sign = std::signbit(value) ? "-" : "";
  const std::string wanted = sign + std::to_string(expected.digits) + "e" + std::to_string(expected.lastPower);

  ASSERT_GE(text.size(), 2u);
  ASSERT_LE(text.size(), 13u);
  EXPECT_EQ(text[0], std::signbit(value) ? '-' : ' ') << text;
  EXPECT_NE(text.substr(1, 2), "0.") << text;
  // Read back, the text is the same decimal number.
  EXPECT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(wanted.c_str(), nullptr))
      << "bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": " << text << " wanted " << wanted;
  const bool exponentForm = expected.lastPower + n > 7 || expected.lastPower < -7;
  EXPECT_EQ(text.find('E') != std::string::npos, exponentForm) << text;
}

TEST(NumberText, AgreesWithTheExactValueOverRandomFloats) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  std::uniform_real_distribution<float> everyday(-2000.0f, 2000.0f);
  for (int i = 0; i < 20000; ++i) {
    const float value = std::bit_cast<float>(anyBits(random));
    checkAgainstExact(value);
    checkAgainstExact(everyday(random));
  }
}

TEST(NumberText, AgreesWithTheExactValueInEveryBinade) {
  // Every binary exponent from the denormals to the largest floats, each with
  // the shortest significand (a power of two) and long odd ones, so that the
  // digits are worked out at every size of integer part and binary fraction.
  const std::uint32_t fractions[] = {0, 1, 0x7FFFFF, 0x400001, 0x123457, 0x6AAAAB};
  for (std::uint32_t biased = 0; biased < 255; ++biased) {
    for (const std::uint32_t fraction : fractions) {
      checkAgainstExact(std::bit_cast<float>(biased << 23 | fraction));
      checkAgainstExact(-std::bit_cast<float>(biased << 23 | fraction));
    }
  }
}

TEST(NumberText, AgreesWithTheExactValueAtPowersOfTen) {
  // Each power of ten and its float neighbours, where carries and the
  // choice of form change.
  for (int power = -45; power <= 38; ++power) {
    const float near = std::strtof(("1e" + std::to_string(power)).c_str(), nullptr);
    checkAgainstExact(near);
    checkAgainstExact(std::nextafter(near, 0.0f));
    checkAgainstExact(std::nextafter(near, std::numeric_limits<float>::infinity()));
  }
}

// ---- The usual sizes against the digit-by-digit path ------------------------

// The usual sizes (whole numbers below 10^7, magnitudes from 10^-3 up to the
// 64-bit whole numbers) are worked out in 64-bit integers, their two
// roundings in one step; the digit-by-digit path rounds digits one at a
// time, as the rest of the range is. Both must give every float the same text.
std::string_view textOf(float value, char* room) { return {room, static_cast<std::size_t>(writeNumberText(value, room) - room)}; }

std::string_view digitByDigitTextOf(float value, char* room) {
  return {room, static_cast<std::size_t>(writeNumberTextDigitByDigit(value, room) - room)};
}

// Adds a failure for a float whose two texts differ; true when they agree.
bool sameTextBothWays(float value) {
  char fast[kNumberTextRoom];
  char general[kNumberTextRoom];
  const std::string_view fastText = textOf(value, fast);
  const std::string_view generalText = digitByDigitTextOf(value, general);
  if (fastText == generalText) return true;
  ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": \"" << fastText
                << "\", digit by digit \"" << generalText << "\"";
  return false;
}

// A run of bit patterns: every `step`th from `first` to `last`.
struct BitRange {
  const char* name;
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t step;
};

void PrintTo(const BitRange& range, std::ostream* out) { *out << range.name; }

class NumberTextAgreesWithDigitByDigit : public testing::TestWithParam<BitRange> {};

TEST_P(NumberTextAgreesWithDigitByDigit, OverEveryFloatOfTheRange) {
  const BitRange range = GetParam();
  int differing = 0;
  for (std::uint64_t bits = range.first; bits <= range.last && differing < 10; bits += range.step) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (std::isfinite(value) && !sameTextBothWays(value)) ++differing;
  }
}

INSTANTIATE_TEST_SUITE_P(
    NumberText, NumberTextAgreesWithDigitByDigit,
    testing::Values(
        // An odd step meets every binade and every place of the last bit.
        BitRange{"AllPositiveFloatsByAStep", 0, 0x7F7FFFFF, 509},
        BitRange{"AllNegativeFloatsByAStep", 0x80000000, 0xFF7FFFFF, 4093},
        // Every float of the binade of the usual figures, 64 up to 128.
        BitRange{"EveryFloatFrom64To128", 0x42800000, 0x42FFFFFF, 1},
        // Every float below 1 down to the smallest that the integers take.
        BitRange{"EveryFloatFrom1Over256To1Over128", 0x3B800000, 0x3BFFFFFF, 1},
        // The last whole numbers of the plain form and the first of the exponent form.
        BitRange{"EveryFloatFrom2To23To2To24", 0x4B000000, 0x4B7FFFFF, 1}),
    [](const testing::TestParamInfo<BitRange>& info) { return std::string(info.param.name); });

TEST(NumberText, EveryWholeNumberBelowTenMillionAgreesWithDigitByDigit) {
  int differing = 0;
  for (std::int32_t whole = 0; whole < 10'000'000 && differing < 10; ++whole) {
    if (!sameTextBothWays(static_cast<float>(whole))) ++differing;
  }
}

// A decimal of `digits` with the point `places` from its end, as a user
// types it: «.05» for 5 and 2 places, «45.4» for 454 and 1.
std::string typedDecimal(std::uint32_t digits, std::size_t places) {
  std::string text = std::to_string(digits);
  if (places >= text.size()) return "." + std::string(places - text.size(), '0') + text;
  text.insert(text.size() - places, ".");
  return text;
}

// Whether the typed text reads and shows as itself: the screen's text is
// the sign position's blank and then the same characters.
bool readsAsShown(const std::string& typed) {
  PlainDecimal plain;
  if (!readPlainNumberLine(typed, plain)) {
    ADD_FAILURE() << "not read: " << typed;
    return false;
  }
  const std::string shown = numberText(plain.value);
  if (shown == " " + typed) return true;
  ADD_FAILURE() << "typed " << typed << " shown " << shown;
  return false;
}

// Every text that shownAsTyped takes: each decimal from .001 up of 1 to 6
// significant digits ending 1 to 7 places behind the point, and whole
// numbers (every seventh, which meets every last digit) up to 7 digits.
TEST(NumberText, EveryTextTakenAsShownReadsAndShowsAsTyped) {
  int differing = 0;
  for (std::size_t places = 1; places <= 7; ++places) {
    // From .001: digits of at least 10^(places - 3).
    const auto smallest = static_cast<std::uint32_t>(places <= 3 ? 1 : std::pow(10, places - 3));
    for (std::uint32_t digits = smallest; digits < 1'000'000 && differing < 10; ++digits) {
      if (digits % 10 == 0) continue;  // «4.50» is shown «4.5»
      const std::string typed = typedDecimal(digits, places);
      EXPECT_TRUE(shownAsTyped(typed)) << typed;
      if (!readsAsShown(typed)) ++differing;
    }
  }
  for (std::uint32_t whole = 0; whole < 10'000'000 && differing < 10; whole += 7) {
    const std::string typed = std::to_string(whole);
    EXPECT_TRUE(shownAsTyped(typed)) << typed;
    if (!readsAsShown(typed)) ++differing;
  }
  EXPECT_TRUE(shownAsTyped("9999999"));
}

// Texts outside the rule, each of them one whose value shows otherwise or a
// form the screen never shows: the writer works these out.
TEST(NumberText, TextsShownOtherwiseAreNotTakenAsShown) {
  for (const char* typed : {"05", "0.5", "00", "45.40", "45.", ".", "", "12345678", "10000000",
                            ".00000001", "1.0000001", "16777217", ".000986", ".0009999", ".0000001", " 45", "45 ", "-4", "+4",
                            "4E1", "4D1", "1.2.3", "&H10", "1,5"}) {
    EXPECT_FALSE(shownAsTyped(typed)) << '"' << typed << '"';
  }
  // Shown otherwise: eight significant digits are more than a float holds,
  // and just below .001 a float's spacing is coarser than the 7th digit.
  const std::pair<const char*, const char*> shownOtherwise[] = {{"1.0000001", " 1"},
                                                                {".000986", " 9.860001E-04"}};
  for (const auto& [typed, shown] : shownOtherwise) {
    PlainDecimal plain;
    ASSERT_TRUE(readPlainNumberLine(typed, plain)) << typed;
    EXPECT_EQ(numberText(plain.value), shown) << typed;
  }
}

}  // namespace
}  // namespace torvanel
