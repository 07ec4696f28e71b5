#include "console/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvanel {

namespace {

// Every float is an integer times a power of two no smaller than 2^-149, so
// its exact decimal expansion has at most 112 significant digits (the widest
// is a 24-bit significand times 5^149). Printing that many digits leaves
// nothing for the library to round.
constexpr int kExactDigits = 112;
constexpr int kWorkingDigits = 16;  // kept before the screen rounding
constexpr int kShownDigits = 7;     // at most this many reach the screen
constexpr int kPlainLimit = 7;      // digit places before / after the point

// The significant digits of a magnitude, d0 d1 d2 ... with d0 standing at
// the power of ten `leadPower`.
struct Digits {
  char text[kExactDigits];
  int count = 0;
  int leadPower = 0;
};

// The exact expansion of `magnitude` (positive, finite). The radix character
// is skipped whatever the locale makes of it.
Digits exactDigits(double magnitude) {
  char printed[kExactDigits + 32];
  std::snprintf(printed, sizeof printed, "%.*e", kExactDigits - 1, magnitude);
  Digits digits;
  const char* at = printed;
  for (; *at != 'e'; ++at) {
    if (*at >= '0' && *at <= '9') digits.text[digits.count++] = *at;
  }
  digits.leadPower = std::atoi(at + 1);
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

char* copy(char* out, const char* from, int count) {
  for (int i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

// D x 10^k written out: 46.2, .25, 1200, .0001234. No zero before the point.
char* writePlain(char* out, const Digits& digits, int lastPower) {
  const int n = digits.count;
  if (lastPower >= 0) {
    out = copy(out, digits.text, n);
    return fill(out, lastPower, '0');
  }
  const int wholeDigits = n + lastPower;  // digits before the point
  if (wholeDigits > 0) {
    out = copy(out, digits.text, wholeDigits);
    *out++ = '.';
    return copy(out, digits.text + wholeDigits, n - wholeDigits);
  }
  *out++ = '.';
  out = fill(out, -wholeDigits, '0');
  return copy(out, digits.text, n);
}

// 1E+07, 1.234568E+07, 1.401298E-45: always two exponent digits, which is
// enough for every float (1E-45 up to 3.4E+38).
char* writeExponent(char* out, const Digits& digits) {
  *out++ = digits.text[0];
  if (digits.count > 1) {
    *out++ = '.';
    out = copy(out, digits.text + 1, digits.count - 1);
  }
  *out++ = 'E';
  *out++ = digits.leadPower < 0 ? '-' : '+';
  const int power = std::abs(digits.leadPower);
  *out++ = static_cast<char>('0' + power / 10);
  *out++ = static_cast<char>('0' + power % 10);
  return out;
}

}  // namespace

std::string numberText(float value) {
  if (value == 0) return " 0";
  char text[16];
  char* out = text;
  *out++ = std::signbit(value) ? '-' : ' ';

  Digits digits = exactDigits(std::fabs(static_cast<double>(value)));
  roundAt(digits, kWorkingDigits);
  roundAt(digits, kShownDigits);

  // The form follows the place of the last digit, not the size: .0123456
  // ends 7 places after the point and stays plain, .01234567 does not.
  const int lastPower = digits.leadPower - (digits.count - 1);
  const bool exponentForm = lastPower + digits.count > kPlainLimit || lastPower < -kPlainLimit;
  out = exponentForm ? writeExponent(out, digits) : writePlain(out, digits, lastPower);
  return std::string(text, out);
}

}  // namespace torvanel
