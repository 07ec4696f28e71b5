// The two item readers of a prompted entry: one number item or one text item
// read from a typed line, starting at a position.
#pragma once

#include <cstddef>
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

// The usual typed number: a line of blanks and then only digits with at
// most one point among them (at most 15 digits), or a line of nothing but
// blanks. Its value, the same as parseNumberItem(line, 0) reads with only
// the line's end after the item; nullopt for every other line (which
// parseNumberItem still reads).
std::optional<float> readPlainNumberLine(std::string_view line);

struct TextItem {
  std::string text;
  std::size_t next = 0;  // position after the item (after a closing quote)
};

// Reads a quoted text (up to the next quote or the end of the line) or an
// unquoted one (up to the first comma or the end, trailing blanks removed).
TextItem parseTextItem(std::string_view line, std::size_t position);

}  // namespace torvanel
