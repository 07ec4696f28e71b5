// The two item readers of a prompted entry: one number item or one text item
// read from a typed line, starting at a position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvanel {

enum class ItemFault : unsigned char {
  None,
  Overflow,      // beyond the 32-bit float range
  TypeMismatch,  // a % or & suffix on a number that is not a whole number in range
};

struct NumberItem {
  float value = 0;
  std::size_t next = 0;  // position after the item (and its suffix)
  ItemFault fault = ItemFault::None;
};

// Reads a decimal number (blanks anywhere inside it ignored, E/D exponent, at
// most 18 significant digits, decimal -> double -> float rounding) or a &H/&O/&
// number, with an optional ! # % & suffix. An empty item is 0, and so is a
// bare &, &H or &O; a &H/&O number of more than 32 bits is an Overflow.
// `next` is after the suffix, or else just after the last character of the
// number; only blanks stand between it and the first character that could
// not continue the number.
NumberItem parseNumberItem(std::string_view line, std::size_t position);

namespace exact_decimal {
// Up to 15 digits make an integer that a double holds exactly, and 10^0 to
// 10^22 are exact doubles too; one multiplication or division of the two is
// then rounded once, to the nearest double, as the exact decimal would be.
inline constexpr std::size_t kExactDoubleDigits = 15;
inline constexpr int kExactPowersOfTen = 22;
inline constexpr std::array<double, kExactPowersOfTen + 1> kPowersOfTen{
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};
}  // namespace exact_decimal

// The usual entry's parts: the number that its digits make, the places
// behind the point (-1 without one), and its value.
struct PlainDecimal {
  std::int64_t digits = 0;
  int places = -1;
  float value = 0;
};

// The usual entry, «45.4», «6», «.5», or none at all, from `start` on: up
// to 15 digits with at most one point, running to the end of the line. Its
// value is the one exact operation that the scanner's number would give;
// false for anything else, which is the scanner's.
inline bool readPlainDigits(std::string_view line, std::size_t start, PlainDecimal& plain) {
  const std::size_t length = line.size() - start;
  plain = {};
  // Nothing but blanks, as the empty answer to a pause: 0.
  if (length == 0) return true;
  if (length > exact_decimal::kExactDoubleDigits + 1) return false;
  // The loop only gathers the digits and finds the point; how many digits
  // there are, and how many after the point, follow from where it stood.
  std::int64_t whole = 0;
  std::size_t point = line.size();
  for (std::size_t at = start; at < line.size(); ++at) {
    const char c = line[at];
    // The digit's value and the test that it is one, in one subtraction.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit < 10) {
      whole = whole * 10 + digit;
    } else if (c == '.' && point == line.size()) {
      point = at;
    } else {
      return false;
    }
  }
  const bool hasPoint = point != line.size();
  const std::size_t digits = length - (hasPoint ? 1 : 0);
  if (digits == 0 || digits > exact_decimal::kExactDoubleDigits) return false;
  const std::size_t fractionDigits = hasPoint ? line.size() - point - 1 : 0;
  // A whole number is exact as it is: no division (the slowest step) by 1.
  const auto exact = static_cast<double>(whole);
  const double magnitude =
      fractionDigits == 0 ? exact : exact / exact_decimal::kPowersOfTen[fractionDigits];
  plain.digits = whole;
  plain.places = hasPoint ? static_cast<int>(fractionDigits) : -1;
  plain.value = static_cast<float>(magnitude);  // 0 only for a positive zero
  return true;
}

// The same as the scanner's item: nullopt for what the scanner reads.
inline std::optional<NumberItem> readPlainDecimal(std::string_view line, std::size_t start) {
  PlainDecimal plain;
  if (!readPlainDigits(line, start, plain)) return std::nullopt;
  return NumberItem{.value = plain.value, .next = line.size()};
}

// The usual typed number: a line of blanks and then only digits with at
// most one point among them (at most 15 digits), or a line of nothing but
// blanks. True with its parts in `plain`, its value the same as
// parseNumberItem(line, 0) reads with only the line's end after the item;
// false for every other line (which parseNumberItem still reads). The parts
// come back in the caller's record, not in an optional: a float and its
// flag written apart and read back as one word would wait for both stores.
inline bool readPlainNumberLine(std::string_view line, PlainDecimal& plain) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  // A & is no digit: the plain reader refuses it.
  return readPlainDigits(line, start, plain);
}

// A number entry's whole line, by the rule of the prompt: exactly one number
// item, and only blanks after it. The value, or nullopt for a refused line,
// with `fault` set to the item reader's Overflow or Type mismatch, or None
// when the line is refused for what stands after the item (a comma, a
// second number, a letter). The prompt asks again after a refusal; a file of
// running lines reports it.
std::optional<float> readNumberEntry(std::string_view line, ItemFault& fault);

struct TextItem {
  std::string text;
  std::size_t next = 0;  // position after the item (after a closing quote)
};

// Reads a quoted text (up to the next quote or the end of the line) or an
// unquoted one (up to the first comma or the end, trailing blanks removed).
TextItem parseTextItem(std::string_view line, std::size_t position);

}  // namespace torvanel
