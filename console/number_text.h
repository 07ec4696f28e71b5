// The text of a 32-bit float as the user sees it on the screen and on the
// printer: a sign position (a blank or "-"), then at most 7 significant digits
// with no zero before the point, plain or in exponent form.
//
//   0.25 -> " .25"   -1 -> "-1"   10000000 -> " 1E+07"   16777205 -> " 1.677721E+07"
//
// A number item is numberText followed by one blank.
#pragma once

#include <string>

namespace torvanel {

// Defined for finite values only; the result is 2 to 13 characters.
std::string numberText(float value);

}  // namespace torvanel
