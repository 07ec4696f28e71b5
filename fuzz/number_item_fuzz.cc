// Any bytes read as one number item: the reader answers with a 32-bit float
// or a refusal, never leaves the line, and agrees with a second reading of
// the same characters worked out here by other means: the blanks stripped,
// the significant digits past the 18th turned into zeros (they only move the
// point), the decimal converted to the nearest double by the C library and
// that to the nearest float.
//
// Input: the first byte chooses the start position (below 128: the start of
// the line), the other bytes are the line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/item_reader.h"
#include "console/number_text.h"
#include "fuzz/fuzz_check.h"

namespace torvanel {
namespace {

using fuzzing::check;

constexpr int kExponentLimit = 32767;
constexpr std::size_t kSignificantDigits = 18;
constexpr std::size_t kLongDigits = 10;  // more than this is past every whole suffix's range

// A double from here up rounds beyond the largest float: 2^128 - 2^103.
const double kOverflowEdge = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSuffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// What the item must come to. `known` is false where the value is the
// reader's own choice: an & prefix without digits, or more than 32 bits.
struct Expected {
  bool known = true;
  std::size_t next = 0;
  ItemFault fault = ItemFault::None;
  float value = 0;
};

// The characters that are not blanks from `start` on, with where each stands.
struct Packed {
  std::string chars;
  std::vector<std::size_t> places;
};

Packed packWithoutBlanks(std::string_view line, std::size_t start) {
  Packed packed;
  for (std::size_t i = start; i < line.size(); ++i) {
    if (line[i] == ' ') continue;
    packed.chars += line[i];
    packed.places.push_back(i);
  }
  return packed;
}

// A decimal number as written, before any rounding.
struct Written {
  bool negative = false;
  std::string digits;          // every mantissa digit, leading zeros included
  std::size_t beforePoint = 0; // how many of them stand before the point
  bool hasPoint = false;
  bool hasExponent = false;
  long long exponent = 0;      // with its sign, magnitude at most 32767
  std::size_t used = 0;        // packed characters taken
};

Written readWritten(const std::string& chars) {
  Written w;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < chars.size() ? chars[k] : '\0'; };
  if (at(i) == '+' || at(i) == '-') w.negative = at(i++) == '-';
  for (;; ++i) {
    const char c = at(i);
    if (isDigit(c)) {
      w.digits += c;
    } else if (c == '.' && (!w.hasPoint || w.digits.empty())) {
      // Points before the first digit all stand at the same place.
      if (!w.hasPoint) w.beforePoint = w.digits.size();
      w.hasPoint = true;
    } else {
      break;
    }
  }
  if (!w.hasPoint) w.beforePoint = w.digits.size();
  const char letter = at(i);
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    w.hasExponent = true;
    ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
    long long magnitude = 0;
    for (; isDigit(at(i)); ++i) {
      magnitude = magnitude * 10 + (at(i) - '0');
      if (magnitude > kExponentLimit) magnitude = kExponentLimit;
    }
    w.exponent = negative ? -magnitude : magnitude;
  }
  w.used = i;
  return w;
}

// The nearest double to the kept digits: past the 18th significant digit
// each digit is a zero.
double nearestDouble(const Written& w) {
  std::string digits = w.digits;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  for (std::size_t k = first + kSignificantDigits; k < digits.size(); ++k) digits[k] = '0';
  const long long afterPoint = static_cast<long long>(digits.size() - w.beforePoint);
  const std::string text = digits + "e" + std::to_string(w.exponent - afterPoint);
  return std::strtod(text.c_str(), nullptr);
}

bool inWholeRange(const Written& w, long long low, long long high) {
  if (w.digits.empty() || w.hasPoint || w.hasExponent) return false;
  const std::size_t first = w.digits.find_first_not_of('0');
  if (first == std::string::npos) return true;  // zero
  const std::string kept = w.digits.substr(first);
  if (kept.size() > kLongDigits) return false;
  long long value = std::stoll(kept);
  if (w.negative) value = -value;
  return value >= low && value <= high;
}

Expected expectDecimal(std::string_view line, std::size_t start) {
  const Packed packed = packWithoutBlanks(line, start);
  const Written w = readWritten(packed.chars);
  Expected e;
  e.next = w.used == 0 ? start : packed.places[w.used - 1] + 1;
  const char suffix = w.used < packed.chars.size() ? packed.chars[w.used] : '\0';
  if (isSuffix(suffix)) e.next = packed.places[w.used] + 1;

  const double magnitude = nearestDouble(w);
  if (magnitude >= kOverflowEdge) {
    e.fault = ItemFault::Overflow;
    return e;
  }
  const auto rounded = static_cast<float>(magnitude);
  e.value = rounded == 0 ? 0.0f : (w.negative ? -rounded : rounded);
  if ((suffix == '%' && !inWholeRange(w, -32768, 32767)) ||
      (suffix == '&' && !inWholeRange(w, -2147483648LL, 2147483647LL))) {
    e.fault = ItemFault::TypeMismatch;
  }
  return e;
}

int digitIn(char c, int base) {
  const std::string_view all = "0123456789ABCDEF";
  const char upper = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  const std::size_t value = all.find(upper);
  return value != std::string_view::npos && static_cast<int>(value) < base
             ? static_cast<int>(value)
             : -1;
}

// &H1F, &O17, &17: the digits give v (at most 32 bits), a sign may follow the
// prefix; without the & suffix ±v is a 32-bit pattern, read as 16 bits when
// its upper half is zero.
Expected expectPrefixed(std::string_view line, std::size_t ampersand) {
  Expected e;
  std::size_t i = ampersand + 1;
  const auto at = [&](std::size_t k) { return k < line.size() ? line[k] : '\0'; };
  int base = 8;
  if (at(i) == 'H' || at(i) == 'h') {
    base = 16;
    ++i;
  } else if (at(i) == 'O' || at(i) == 'o') {
    ++i;
  }
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  const std::size_t firstDigit = i;
  std::uint64_t v = 0;
  for (; i < line.size() && digitIn(line[i], base) >= 0; ++i) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digitIn(line[i], base));
    if (v > 0xFFFFFFFFu) e.known = false;
    if (!e.known) v = 0;
  }
  if (i == firstDigit) e.known = false;
  const char suffix = at(i);
  e.next = isSuffix(suffix) ? i + 1 : i;
  const long long signedValue = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  long long value = signedValue;
  if (suffix == '&') {
    if (value < -2147483648LL || value > 2147483647LL) e.fault = ItemFault::TypeMismatch;
  } else {
    const auto pattern = static_cast<std::uint32_t>(static_cast<std::uint64_t>(signedValue));
    value = (pattern >> 16) == 0 ? static_cast<long long>(static_cast<std::int16_t>(pattern))
                                 : static_cast<long long>(static_cast<std::int32_t>(pattern));
    if (suffix == '%' && (value < -32768 || value > 32767)) e.fault = ItemFault::TypeMismatch;
  }
  e.value = static_cast<float>(value);
  return e;
}

Expected expectedItem(std::string_view line, std::size_t position) {
  std::size_t start = position;
  while (start < line.size() && line[start] == ' ') ++start;
  if (start < line.size() && line[start] == '&') return expectPrefixed(line, start);
  return expectDecimal(line, start);
}

bool sameFloat(float a, float b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

void checkItem(std::string_view line, std::size_t position, std::string_view input) {
  const NumberItem item = parseNumberItem(line, position);
  check(item.next >= position && item.next <= line.size(), "next within the line", input);
  check(item.fault == ItemFault::None || item.fault == ItemFault::Overflow ||
            item.fault == ItemFault::TypeMismatch,
        "fault is one of the defined refusals", input);
  if (item.fault == ItemFault::None) {
    check(std::isfinite(item.value), "an accepted value is finite", input);
    check(!(item.value == 0 && std::signbit(item.value)), "every zero is positive", input);
    const std::size_t shown = numberText(item.value).size();
    check(shown >= 2 && shown <= 13, "the value has a screen text", input);
  }
  const Expected expected = expectedItem(line, position);
  if (!expected.known) return;
  check(item.next == expected.next, "next is just after the item and its suffix", input);
  check(item.fault == expected.fault, "the same refusal as the second reading", input);
  if (expected.fault == ItemFault::None) {
    check(sameFloat(item.value, expected.value), "the same float as the second reading", input);
  }
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvanel::fuzzing::fuzzItemAt(data, size, torvanel::checkItem);
  return 0;
}
