#include "console/item_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace torvanel {
namespace {

constexpr bool kWhole = true;     // only blanks follow the item
constexpr bool kRefused = false;  // something else follows: the line is refused

// True when nothing but blanks follows the item, as a prompted entry needs.
bool onlyBlanksFrom(std::string_view line, std::size_t next) {
  return line.find_first_not_of(' ', next) == std::string_view::npos;
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

struct NumberCase {
  const char* typed;
  float value;
  ItemFault fault;
  bool wholeLine;
};

void expectNumbers(const NumberCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const NumberCase& c = cases[i];
    const NumberItem item = parseNumberItem(c.typed, 0);
    EXPECT_EQ(item.fault, c.fault) << "typed «" << c.typed << "»";
    if (c.fault != ItemFault::None) continue;
    // Compared bit for bit: -0 is not an accepted result.
    EXPECT_EQ(bits(item.value), bits(c.value)) << "typed «" << c.typed << "» gave " << item.value;
    EXPECT_EQ(onlyBlanksFrom(c.typed, item.next), c.wholeLine) << "typed «" << c.typed << "» next " << item.next;
  }
}

constexpr ItemFault kNone = ItemFault::None;
constexpr ItemFault kOverflow = ItemFault::Overflow;
constexpr ItemFault kMismatch = ItemFault::TypeMismatch;

TEST(NumberItem, ReadsTheTypedDecimalForms) {
  const NumberCase cases[] = {
      {"", 0.0f, kNone, kWhole},
      {"    ", 0.0f, kNone, kWhole},
      {"46.2", 46.200000762939453125f, kNone, kWhole},
      {"22.4", 22.3999996185302734375f, kNone, kWhole},
      {"- 5", -5.0f, kNone, kWhole},
      {"1 2 3", 123.0f, kNone, kWhole},
      {"1 000", 1000.0f, kNone, kWhole},
      {"1.5 E 2", 150.0f, kNone, kWhole},
      {"  -  1 . 5  e  -  1  ", -0.15f, kNone, kWhole},
      {".5", 0.5f, kNone, kWhole},
      {"5.", 5.0f, kNone, kWhole},
      {"+5", 5.0f, kNone, kWhole},
      {"007", 7.0f, kNone, kWhole},
      {"1d3", 1000.0f, kNone, kWhole},
      {"1E3", 1000.0f, kNone, kWhole},
      {"1e3", 1000.0f, kNone, kWhole},
      {"1D-3", 0.001f, kNone, kWhole},
      {"1.5E-2", 0.014999999664723873138427734375f, kNone, kWhole},
      {"1E", 1.0f, kNone, kWhole},
      {"1E+", 1.0f, kNone, kWhole},
      {"E5", 0.0f, kNone, kWhole},
      {"-", 0.0f, kNone, kWhole},
      {".", 0.0f, kNone, kWhole},
      {"..", 0.0f, kNone, kWhole},  // no digit yet: the second point is taken
      {". . 5", 0.5f, kNone, kWhole},
      {"-0", 0.0f, kNone, kWhole},
      {"-0.000", 0.0f, kNone, kWhole},
      {"123456789", 123456792.0f, kNone, kWhole},
      {"1E-46", 0.0f, kNone, kWhole},
      {"-1E-46", 0.0f, kNone, kWhole},  // a zero is positive however it came
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, LeavesWhatCannotContinueTheNumber) {
  const NumberCase cases[] = {
      {"1,2", 1.0f, kNone, kRefused},
      {"5,", 5.0f, kNone, kRefused},
      {"12ABC", 12.0f, kNone, kRefused},
      {"5 X", 5.0f, kNone, kRefused},
      {"1.2.3", 1.2f, kNone, kRefused},  // a second point after a digit ends it
      {"--5", 0.0f, kNone, kRefused},
      {"$5", 0.0f, kNone, kRefused},
      {"&H 1F", 0.0f, kNone, kRefused},  // no blanks inside the &H form
      {"1E5E", 100000.0f, kNone, kRefused},
      {"1E2.5", 100.0f, kNone, kRefused},
      {"- &H1F", 0.0f, kMismatch, kRefused},  // the & is a suffix of the lone sign
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, NextStopsAtTheFirstCharacterNotInTheNumber) {
  struct Case {
    const char* typed;
    std::size_t next;
  };
  const Case cases[] = {
      {"12ABC", 2}, {"1.2.3", 3}, {"--5", 1}, {"5,", 1}, {"$5", 0}, {"1E5E", 3},
      {"5!", 2},    {"5 %", 3},   {"5 ! X", 3}, {"&H1F", 4}, {"&H1F&,", 5}, {"&17", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseNumberItem(c.typed, 0).next, c.next) << "typed «" << c.typed << "»";
  }
  // The number's own trailing blanks may count either way; only blanks
  // separate it from what follows.
  const std::string_view line = "5  X";
  const std::size_t next = parseNumberItem(line, 0).next;
  EXPECT_GE(next, 1u);
  EXPECT_LE(next, 3u);
}

TEST(NumberItem, ReadsFromTheGivenPosition) {
  const NumberItem item = parseNumberItem("12, 34 ", 3);
  EXPECT_EQ(item.value, 34.0f);
  EXPECT_TRUE(onlyBlanksFrom("12, 34 ", item.next));
}

TEST(NumberItem, TypeSuffixes) {
  const NumberCase cases[] = {
      {"5!", 5.0f, kNone, kWhole},
      {"5#", 5.0f, kNone, kWhole},
      {"5%", 5.0f, kNone, kWhole},
      {"5&", 5.0f, kNone, kWhole},
      {"5 %", 5.0f, kNone, kWhole},  // blanks may stand before the suffix
      {"1.5!", 1.5f, kNone, kWhole},
      {"1E2#", 100.0f, kNone, kWhole},
      {"1 000%", 1000.0f, kNone, kWhole},
      {"32767%", 32767.0f, kNone, kWhole},
      {"-32768%", -32768.0f, kNone, kWhole},
      {"0%", 0.0f, kNone, kWhole},
      {"-0&", 0.0f, kNone, kWhole},
      {"100000&", 100000.0f, kNone, kWhole},
      {"2147483647&", 2147483648.0f, kNone, kWhole},
      {"-2147483648&", -2147483648.0f, kNone, kWhole},
      {"40000", 40000.0f, kNone, kWhole},
      {"40000!", 40000.0f, kNone, kWhole},
      {"5%X", 5.0f, kNone, kRefused},
      {"5!!", 5.0f, kNone, kRefused},
      {"40000%", 0.0f, kMismatch, kRefused},
      {"32768%", 0.0f, kMismatch, kRefused},
      {"-32769%", 0.0f, kMismatch, kRefused},
      {"1.5%", 0.0f, kMismatch, kRefused},
      {"1.5&", 0.0f, kMismatch, kRefused},
      {"5.%", 0.0f, kMismatch, kRefused},  // a point, though the value is whole
      {"1E2&", 0.0f, kMismatch, kRefused},
      {"2147483648&", 0.0f, kMismatch, kRefused},
      {"-2147483649&", 0.0f, kMismatch, kRefused},
      {"12345678901234567890&", 0.0f, kMismatch, kRefused},
      {"%", 0.0f, kMismatch, kRefused},  // no digit
      {"-&", 0.0f, kMismatch, kRefused},
      {"1E39%", 0.0f, kOverflow, kRefused},
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, HexAndOctalForms) {
  const NumberCase cases[] = {
      {"&H1F", 31.0f, kNone, kWhole},
      {"&h1f", 31.0f, kNone, kWhole},
      {"  &H1F  ", 31.0f, kNone, kWhole},
      {"&O17", 15.0f, kNone, kWhole},
      {"&o17", 15.0f, kNone, kWhole},
      {"&17", 15.0f, kNone, kWhole},
      {"&HFFFF", -1.0f, kNone, kWhole},  // upper half zero: a 16-bit number
      {"&H8000", -32768.0f, kNone, kWhole},
      {"&H7FFF", 32767.0f, kNone, kWhole},
      {"&H10000", 65536.0f, kNone, kWhole},
      {"&HFFFFFFFF", -1.0f, kNone, kWhole},
      {"&H80000000", -2147483648.0f, kNone, kWhole},
      {"&O37777777777", -1.0f, kNone, kWhole},
      {"&H-1", -1.0f, kNone, kWhole},
      {"&H-FFFF", -65535.0f, kNone, kWhole},
      {"&H+1F", 31.0f, kNone, kWhole},
      {"&-17", -15.0f, kNone, kWhole},
      {"&HFFFF&", 65535.0f, kNone, kWhole},
      {"&H-1&", -1.0f, kNone, kWhole},
      {"&H7FFFFFFF&", 2147483648.0f, kNone, kWhole},
      {"&HFFFF%", -1.0f, kNone, kWhole},
      {"&H1F!", 31.0f, kNone, kWhole},
      {"&H1F#", 31.0f, kNone, kWhole},
      {"&H", 0.0f, kNone, kWhole},  // a prefix without digits reads as 0
      {"&", 0.0f, kNone, kWhole},
      {"&O", 0.0f, kNone, kWhole},
      {"&H-0", 0.0f, kNone, kWhole},
      {"&8", 0.0f, kNone, kRefused},  // 8 is no octal digit
      {"&HFG", 15.0f, kNone, kRefused},
      {"&H1F %", 31.0f, kNone, kRefused},  // the suffix must follow directly
      {"&H1F,", 31.0f, kNone, kRefused},
      {"&H80000000&", 0.0f, kMismatch, kRefused},
      {"&H-80000001&", 0.0f, kMismatch, kRefused},
      {"&H10000%", 0.0f, kMismatch, kRefused},
      {"&H100000000", 0.0f, kOverflow, kRefused},  // more than 32 bits
      {"&O40000000000", 0.0f, kOverflow, kRefused},
      {"&H00000000FFFFFFFF", -1.0f, kNone, kWhole},  // leading zeros add no bits
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, OnlyTheFirstEighteenSignificantDigitsCount) {
  // 1 + 2^-24 + 2^-53 is 1.00000005960464488641...: past it the value rounds
  // up to the next float, below it down to 1. The 19th digit, 7, would put
  // the number past it; dropped without rounding, it leaves it below.
  const float above = 1.0f + 0x1p-23f;
  const NumberCase cases[] = {
      {"1.00000005960464489", above, kNone, kWhole},
      {"1.000000059604644887", 1.0f, kNone, kWhole},
      {"0000001.000000059604644887", 1.0f, kNone, kWhole},  // leading zeros are not counted
      {"1 . 0000000596046448 87", 1.0f, kNone, kWhole},
      // Dropped digits before the point still make the number larger.
      {"1234567890123456789012345", static_cast<float>(123456789012345678e7), kNone, kWhole},
      {"12345678901234567890123.45", static_cast<float>(123456789012345678e5), kNone, kWhole},
      {".000000000001234567890123456789", static_cast<float>(123456789012345678e-29), kNone, kWhole},
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, RoundsToTheDoubleFirstThenTheFloat) {
  // Just above the midpoint 1 + 2^-24 between the floats 1 and 1 + 2^-23,
  // but nearer to it than to any other double: the double is the midpoint
  // itself, whose tie goes to the even float 1.
  const NumberCase cases[] = {
      {"1.00000005960464478", 1.0f, kNone, kWhole},
      {"1.000000059604644775390625", 1.0f, kNone, kWhole},  // the exact tie
      // Just below the tie 1 + 3 * 2^-24, whose double it becomes; that tie
      // goes up to the even float.
      {"1.0000001788139343", 1.0f + 0x1p-22f, kNone, kWhole},
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, AgreesWithTheLibraryOverRandomDecimals) {
  // Numbers of 1 to 18 digits with a point somewhere and an exponent around
  // the exact powers of ten of a double (10^22), checked against the C
  // library's own nearest double, then rounded to the float.
  std::mt19937 random(7311);
  std::uniform_int_distribution<int> digitCount(1, 18);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-30, 20);  // up to 1E38, inside the float range
  for (int i = 0; i < 20000; ++i) {
    const int count = digitCount(random);
    std::string typed;
    for (int d = 0; d < count; ++d) typed += static_cast<char>('0' + digit(random));
    typed.insert(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, count)(random)), ".");
    typed += "E" + std::to_string(exponent(random));
    const float expected = static_cast<float>(std::strtod(typed.c_str(), nullptr));
    const NumberItem item = parseNumberItem(typed, 0);
    ASSERT_EQ(item.fault, ItemFault::None) << typed;
    EXPECT_EQ(bits(item.value), bits(expected)) << "typed «" << typed << "»";
  }
}

TEST(NumberItem, PlainEntriesAgreeWithTheLibrary) {
  // Digits and at most one point, as a running line is typed: 1 to 17
  // characters, the point anywhere or nowhere (so «.5», «45.» and 16 digits,
  // past the one exact operation, all come up), leading zeros included.
  std::mt19937 random(4417);
  std::uniform_int_distribution<int> length(1, 17);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 20000; ++i) {
    std::string typed;
    for (int d = length(random); d > 0; --d) typed += static_cast<char>('0' + digit(random));
    if (i % 4 != 0) {
      const int point = std::uniform_int_distribution<int>(0, static_cast<int>(typed.size()))(random);
      typed.insert(static_cast<std::size_t>(point), ".");
    }
    const float expected = static_cast<float>(std::strtod(typed.c_str(), nullptr));
    const NumberItem item = parseNumberItem(typed, 0);
    ASSERT_EQ(item.fault, ItemFault::None) << typed;
    EXPECT_EQ(bits(item.value), bits(expected)) << "typed «" << typed << "»";
    EXPECT_EQ(item.next, typed.size()) << "typed «" << typed << "»";
  }
}

TEST(NumberItem, AgreesWithTheLibraryNearFloatMidpoints) {
  // The float is rounded from the double, so a double one unit off shows
  // only where the decimal lies about halfway between two floats: midpoints
  // written with 15, 16 and 17 digits, and one unit either side in the last.
  std::mt19937 random(4051);
  std::uniform_real_distribution<double> magnitude(-10.0, 38.0);  // powers of ten
  for (int i = 0; i < 3000; ++i) {
    const auto low = static_cast<float>(std::pow(10.0, magnitude(random)));
    const double midpoint = (static_cast<double>(low) + std::nextafter(low, 1e38f)) / 2;
    for (int digits = 15; digits <= 17; ++digits) {
      char printed[40];
      std::snprintf(printed, sizeof printed, "%.*e", digits - 1, midpoint);
      std::string typed(printed);
      const std::size_t e = typed.find('e');
      for (int nudge = -1; nudge <= 1; ++nudge) {
        std::string nudged = typed;
        char& last = nudged[e - 1];
        if ((nudge < 0 && last == '0') || (nudge > 0 && last == '9')) continue;
        last = static_cast<char>(last + nudge);
        const float expected = static_cast<float>(std::strtod(nudged.c_str(), nullptr));
        const NumberItem item = parseNumberItem(nudged, 0);
        ASSERT_EQ(item.fault, ItemFault::None) << nudged;
        EXPECT_EQ(bits(item.value), bits(expected)) << "typed «" << nudged << "»";
      }
    }
  }
}

TEST(NumberItem, RangeOfTheFloat) {
  const float largest = std::numeric_limits<float>::max();
  const NumberCase cases[] = {
      {"3.4028235E38", largest, kNone, kWhole},
      {"-3.4028235E38", -largest, kNone, kWhole},
      {"340282346638528859811704183484516925440", largest, kNone, kWhole},
      // The double nearest to this is just below 2^128 - 2^103 ...
      {"3.402823567797336E38", largest, kNone, kWhole},
      // ... and to this one exactly that midpoint, which rounds out of range.
      {"3.4028235677973366E38", 0.0f, kOverflow, kRefused},
      {"340282356779733661637539395458142568448", 0.0f, kOverflow, kRefused},
      {"3.4028236E38", 0.0f, kOverflow, kRefused},
      {"-3.4028236E38", 0.0f, kOverflow, kRefused},
      {"1E39", 0.0f, kOverflow, kRefused},
      {"1E400", 0.0f, kOverflow, kRefused},
      {"1E99999999999999999999", 0.0f, kOverflow, kRefused},
      {"1E-40", std::bit_cast<float>(std::uint32_t{71362}), kNone, kWhole},
      {"-1E-40", std::bit_cast<float>(std::uint32_t{0x80000000u | 71362u}), kNone, kWhole},
      {"1.401298E-45", std::numeric_limits<float>::denorm_min(), kNone, kWhole},
      {"7.1E-46", std::numeric_limits<float>::denorm_min(), kNone, kWhole},  // over half of it
      {"7E-46", 0.0f, kNone, kWhole},
      {"1E-99999999999999999999", 0.0f, kNone, kWhole},
  };
  expectNumbers(cases, std::size(cases));
}

TEST(NumberItem, WrittenExponentStopsAt32767) {
  // 40000 zeros move the point 40000 places. An exponent of 40004 would
  // bring .000...1 back to 1000, and one of -40000 would bring 1000...0
  // back to 1; counted as 32767, the first leaves 0 and the second is far
  // out of range.
  const std::string zeros(40000, '0');
  const std::string smallThenLarge = "." + zeros + "1E40004";
  const std::string largeThenSmall = "1" + zeros + "E-40000";
  const NumberCase cases[] = {
      {smallThenLarge.c_str(), 0.0f, kNone, kWhole},
      {largeThenSmall.c_str(), 0.0f, kOverflow, kRefused},
  };
  expectNumbers(cases, std::size(cases));
  // Within the limit the point and the exponent do cancel.
  const std::string within = "." + zeros.substr(0, 30000) + "1E30004";
  EXPECT_EQ(parseNumberItem(within, 0).value, 1000.0f);
}

struct TextCase {
  const char* typed;
  const char* text;
  bool wholeLine;
};

TEST(TextItem, QuotedAndUnquotedTexts) {
  const TextCase cases[] = {
      {"", "", kWhole},
      {"   ", "", kWhole},
      {"\"\"", "", kWhole},
      {"  ABC  ", "ABC", kWhole},
      {"AB CD", "AB CD", kWhole},
      {"\"  AB  \"", "  AB  ", kWhole},
      {"  \"AB\"  ", "AB", kWhole},
      {"\"AB", "AB", kWhole},
      {"\"AB,CD\"", "AB,CD", kWhole},
      {"AB\"CD", "AB\"CD", kWhole},  // a quote after the first character is ordinary
      {"aB\xE9x", "aB\xE9x", kWhole},
      {"AB,CD", "AB", kRefused},
      {"AB  ,CD", "AB", kRefused},
      {",", "", kRefused},
      {"\"AB\" X", "AB", kRefused},
      {"\"AB\"\"", "AB", kRefused},
  };
  for (const TextCase& c : cases) {
    const TextItem item = parseTextItem(c.typed, 0);
    EXPECT_EQ(item.text, c.text) << "typed «" << c.typed << "»";
    EXPECT_EQ(onlyBlanksFrom(c.typed, item.next), c.wholeLine) << "typed «" << c.typed << "» next " << item.next;
  }
}

TEST(TextItem, NextIsAfterTheClosingQuoteOrAtTheComma) {
  EXPECT_EQ(parseTextItem("\"AB\" X", 0).next, 4u);
  EXPECT_EQ(parseTextItem("AB  ,CD", 0).next, 4u);
  EXPECT_EQ(parseTextItem("\"AB", 0).next, 3u);
  const TextItem second = parseTextItem("X,  Y ", 2);
  EXPECT_EQ(second.text, "Y");
  EXPECT_EQ(second.next, 6u);
}

}  // namespace
}  // namespace torvanel
