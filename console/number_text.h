// The text of a 32-bit float as the user sees it on the screen and on the
// printer: a sign position (a blank or "-"), then at most 7 significant digits
// with no zero before the point, plain or in exponent form.
//
//   0.25 -> " .25"   -1 -> "-1"   10000000 -> " 1E+07"   16777205 -> " 1.677721E+07"
//
// A number item is numberText followed by one blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvanel {

// The room that writeNumberText needs at `out`: the text and scratch room
// for copies of a fixed 16 bytes at any place of it (cheaper than copies of
// the exact length).
inline constexpr std::size_t kNumberTextRoom = 32;

// Writes the text at `out` and returns its end.
char* writeNumberText(float value, char* out);

// The same text with every digit worked out one by one and rounded as a
// digit, as the very large and the very small are: slower, and the yardstick
// that the integer arithmetic of the usual sizes is checked against.
char* writeNumberTextDigitByDigit(float value, char* out);

// The text in a small buffer of its own, with room for the blank that makes
// it a number item: what the print paths use, without a string to build.
struct NumberChars {
  static constexpr int kMostLength = 13;
  char text[kNumberTextRoom];
  int length = 0;
  std::string_view view() const { return {text, static_cast<std::size_t>(length)}; }
  // The number item: the text and one blank.
  std::string_view item() {
    text[length] = ' ';
    return {text, static_cast<std::size_t>(length) + 1};
  }
};

// A plain number as typed, «45.4», «.5», «6», «0»: digits with at most one
// point, no zero before the first digit that is not 0 (but «0» itself), and,
// behind a point, none after the last. True when the text of the value that
// the entry reads from it is these very characters behind the sign
// position, which holds for a whole number of at most 7 digits (exact in a
// float) and for at most 6 significant digits ending at most 7 places behind
// the point, from .001 up. There a float's spacing is finer than a unit of
// the 7th digit, so the float is nearer to the decimal than half of that
// unit, and its rounding to 7 digits gives the decimal back. Just below .001
// (from 2^-10) and just below .000001 (from 2^-20) it is coarser: .000986 is
// shown «9.860001E-04». False for every other text, even where the two agree.
inline constexpr std::size_t kLongestShownAsTyped = 8;  // «.0012345»
bool shownAsTyped(std::string_view typed);
// The same for a text of `length` characters read as a plain decimal: the
// number its digits make and the places behind its point (-1: none). The
// text is the decimal's shortest form when its length is that form's.
bool shownAsTyped(std::int64_t digits, int places, std::size_t length);

// Defined for finite values only; the result is 2 to 13 characters.
NumberChars numberChars(float value);
std::string numberText(float value);

}  // namespace torvanel
