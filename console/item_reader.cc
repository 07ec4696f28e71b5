#include "console/item_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace torvanel {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

constexpr std::size_t kSignificantDigits = 18;  // later digits only move the point
constexpr int kExponentLimit = 32767;           // a larger written exponent counts as this
// Far past any float either way; keeps the exponent text short.
constexpr long long kPowerLimit = 9999;
// Doubles from here up round to a float beyond the largest one: the midpoint
// between the largest float, 2^128 - 2^104, and 2^128, which a tie sends up.
constexpr double kFloatOverflowEdge = 0x1.ffffffp127;

constexpr long long kShortMin = -32768;
constexpr long long kShortMax = 32767;
constexpr long long kLongMin = -2147483648LL;
constexpr long long kLongMax = 2147483647LL;
constexpr std::uint64_t kPatternMax = 0xFFFFFFFFu;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

std::size_t skipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && line[at] == kBlank) ++at;
  return at;
}

// ---- Decimal numbers ------------------------------------------------------

// A decimal number as written: the kept significant digits, the power of ten
// of the last of them, and what the whole-number suffixes need to know.
struct DecimalNumber {
  bool negative = false;
  char digits[kSignificantDigits] = {};
  std::size_t count = 0;
  long long lastPower = 0;  // before the written exponent
  bool anyDigit = false;    // a leading zero counts here
  bool hasPoint = false;
  bool hasExponent = false;
  int exponent = 0;  // signed, magnitude at most kExponentLimit
};

// Reads a decimal number in which blanks are ignored wherever they stand:
// «1 000» is 1000, «- 5» is -5, «1.5 E 2» is 150.
class DecimalScanner {
 public:
  DecimalScanner(std::string_view line, std::size_t position)
      : line_(line), at_(skipBlanks(line, position)), end_(at_) {}

  // The number stays in the scanner: copying it out byte fields and all
  // costs more than reading it.
  const DecimalNumber& scan() {
    readSign();
    readMantissa();
    readExponent();
    return number_;
  }

  // After the last character that belongs to the number.
  std::size_t end() const { return end_; }

 private:
  // The next character that is not a blank, or 0 at the end of the line.
  char peek() {
    at_ = skipBlanks(line_, at_);
    return at_ < line_.size() ? line_[at_] : '\0';
  }

  void take() { end_ = ++at_; }

  void readSign() {
    const char c = peek();
    if (c != '+' && c != '-') return;
    number_.negative = c == '-';
    take();
  }

  // A second point ends the number unless no digit has come yet («..» is 0).
  void readMantissa() {
    for (;;) {
      const char c = peek();
      if (isDigit(c)) {
        take();
        addDigit(c);
      } else if (c == '.' && (!number_.hasPoint || !number_.anyDigit)) {
        take();
        number_.hasPoint = true;
      } else {
        return;
      }
    }
  }

  // Leading zeros only move the point; past 18 significant digits a digit
  // before the point still makes the number ten times larger.
  void addDigit(char c) {
    number_.anyDigit = true;
    const bool leadingZero = number_.count == 0 && c == '0';
    if (!leadingZero && number_.count < kSignificantDigits) {
      number_.digits[number_.count++] = c;
      if (number_.hasPoint) --number_.lastPower;
    } else if (leadingZero) {
      if (number_.hasPoint) --number_.lastPower;
    } else if (!number_.hasPoint) {
      ++number_.lastPower;
    }
  }

  // The letter alone, or with only a sign, is an exponent of 0.
  void readExponent() {
    if (!isExponentLetter(peek())) return;
    take();
    number_.hasExponent = true;
    bool negative = false;
    const char c = peek();
    if (c == '+' || c == '-') {
      negative = c == '-';
      take();
    }
    int magnitude = 0;
    while (isDigit(peek())) {
      magnitude = std::min(magnitude * 10 + (line_[at_] - '0'), kExponentLimit + 1);
      take();
    }
    magnitude = std::min(magnitude, kExponentLimit);
    number_.exponent = negative ? -magnitude : magnitude;
  }

  std::string_view line_;
  std::size_t at_;
  std::size_t end_;
  DecimalNumber number_;
};

using exact_decimal::kExactDoubleDigits;
using exact_decimal::kExactPowersOfTen;
using exact_decimal::kPowersOfTen;

// The exact decimal rounded to the nearest double. Everything typed in a
// running line («45.4», «111.2», «1.5») is one exact operation; other
// numbers go to the library as "ddd...e-nn", which it converts with correct
// rounding (no radix character, so the locale does not matter).
double nearestDouble(const DecimalNumber& number) {
  if (number.count == 0) return 0;
  const long long written = number.lastPower + number.exponent;
  if (number.count <= kExactDoubleDigits && written >= -kExactPowersOfTen && written <= kExactPowersOfTen) {
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < number.count; ++i) whole = whole * 10 + (number.digits[i] - '0');
    const double digits = static_cast<double>(whole);
    const double scale = kPowersOfTen[static_cast<std::size_t>(written < 0 ? -written : written)];
    return written < 0 ? digits / scale : digits * scale;
  }
  const long long power = std::clamp(written, -kPowerLimit, kPowerLimit);
  char text[kSignificantDigits + 8];
  char* out = std::copy(number.digits, number.digits + number.count, text);
  *out++ = 'e';
  out = std::to_chars(out, text + sizeof text - 1, power).ptr;
  *out = '\0';
  return std::strtod(text, nullptr);
}

// The written whole number; false when it has more than ten digits, which
// puts it out of every suffix's range anyway.
bool wholeValue(const DecimalNumber& number, long long& value) {
  if (number.count + static_cast<std::size_t>(std::max(0LL, number.lastPower)) > 10) return false;
  value = 0;
  for (std::size_t i = 0; i < number.count; ++i) value = value * 10 + (number.digits[i] - '0');
  for (long long i = 0; i < number.lastPower; ++i) value *= 10;
  if (number.negative) value = -value;
  return true;
}

// «5%» and «5&» need a whole number written without point or exponent.
bool fitsWholeSuffix(const DecimalNumber& number, long long low, long long high) {
  if (!number.anyDigit || number.hasPoint || number.hasExponent) return false;
  long long value = 0;
  return wholeValue(number, value) && value >= low && value <= high;
}

ItemFault decimalSuffixFault(const DecimalNumber& number, char suffix) {
  if (suffix == '%' && !fitsWholeSuffix(number, kShortMin, kShortMax)) return ItemFault::TypeMismatch;
  if (suffix == '&' && !fitsWholeSuffix(number, kLongMin, kLongMax)) return ItemFault::TypeMismatch;
  return ItemFault::None;
}

bool isSuffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// Every decimal item the plain reader leaves; the usual entry is read by
// readPlainDecimal.
NumberItem readDecimal(std::string_view line, std::size_t position) {
  DecimalScanner scanner(line, position);
  const DecimalNumber& number = scanner.scan();
  NumberItem item;
  item.next = scanner.end();

  const double magnitude = nearestDouble(number);
  if (magnitude >= kFloatOverflowEdge) {
    item.fault = ItemFault::Overflow;
  } else {
    // Every zero is positive: «-0» and «-1E-46» are 0.
    const float rounded = static_cast<float>(magnitude);
    if (rounded != 0) item.value = number.negative ? -rounded : rounded;
  }

  const std::size_t suffixAt = skipBlanks(line, item.next);
  if (suffixAt < line.size() && isSuffix(line[suffixAt])) {
    item.next = suffixAt + 1;
    if (item.fault == ItemFault::None) item.fault = decimalSuffixFault(number, line[suffixAt]);
  }
  return item;
}

// ---- &H and &O numbers -----------------------------------------------------

int digitValue(char c, int base) {
  int value = base;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

struct PrefixedNumber {
  long long value = 0;  // sign applied, magnitude at most 32 bits
  bool tooWide = false;
  std::size_t end = 0;
};

// &H1F, &O17, &17, &H-1: no blanks anywhere; an optional sign right after
// the prefix. A prefix without digits reads as 0.
PrefixedNumber scanPrefixed(std::string_view line, std::size_t at) {
  int base = 8;
  if (at < line.size() && (line[at] == 'H' || line[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < line.size() && (line[at] == 'O' || line[at] == 'o')) {
    ++at;
  }
  bool negative = false;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';

  PrefixedNumber number;
  std::uint64_t magnitude = 0;
  for (; at < line.size() && digitValue(line[at], base) >= 0; ++at) {
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(line[at], base));
    if (magnitude > kPatternMax) {
      number.tooWide = true;
      magnitude = kPatternMax;
    }
  }
  const auto signedMagnitude = static_cast<long long>(magnitude);
  number.value = negative ? -signedMagnitude : signedMagnitude;
  number.end = at;
  return number;
}

// Without the & suffix the value is a 32-bit pattern: a pattern whose upper
// half is zero is a 16-bit number (&HFFFF is -1), any other a 32-bit one
// (&H10000 is 65536, &HFFFFFFFF is -1).
long long patternValue(long long value) {
  const auto pattern = static_cast<std::uint32_t>(value);
  if ((pattern >> 16) == 0) return static_cast<std::int16_t>(pattern);
  return static_cast<std::int32_t>(pattern);
}

[[gnu::noinline]] NumberItem readPrefixed(std::string_view line, std::size_t ampersand) {
  const PrefixedNumber number = scanPrefixed(line, ampersand + 1);
  NumberItem item;
  item.next = number.end;
  const char suffix = number.end < line.size() ? line[number.end] : '\0';
  if (isSuffix(suffix)) ++item.next;
  if (number.tooWide) {
    item.fault = ItemFault::Overflow;
    return item;
  }
  long long value = number.value;
  if (suffix == '&') {
    if (value < kLongMin || value > kLongMax) item.fault = ItemFault::TypeMismatch;
  } else {
    value = patternValue(value);
    if (suffix == '%' && (value < kShortMin || value > kShortMax)) item.fault = ItemFault::TypeMismatch;
  }
  if (item.fault == ItemFault::None) item.value = static_cast<float>(value);
  return item;
}

}  // namespace

NumberItem parseNumberItem(std::string_view line, std::size_t position) {
  const std::size_t start = skipBlanks(line, position);
  if (start < line.size() && line[start] == '&') return readPrefixed(line, start);
  if (std::optional<NumberItem> plain = readPlainDecimal(line, start)) return *plain;
  return readDecimal(line, start);
}

std::optional<float> readNumberEntry(std::string_view line, ItemFault& fault) {
  const NumberItem item = parseNumberItem(line, 0);
  fault = item.fault;
  if (fault != ItemFault::None) return std::nullopt;
  if (line.find_first_not_of(kBlank, item.next) != std::string_view::npos) return std::nullopt;
  return item.value;
}

TextItem parseTextItem(std::string_view line, std::size_t position) {
  const std::size_t start = std::min(skipBlanks(line, position), line.size());
  TextItem item;
  if (start < line.size() && line[start] == kQuote) {
    // «"AB» without a closing quote runs to the end of the line.
    const std::size_t close = std::min(line.find(kQuote, start + 1), line.size());
    item.text = line.substr(start + 1, close - start - 1);
    item.next = std::min(close + 1, line.size());
    return item;
  }
  const std::size_t comma = std::min(line.find(kComma, start), line.size());
  std::size_t stop = comma;
  while (stop > start && line[stop - 1] == kBlank) --stop;
  item.text = line.substr(start, stop - start);
  item.next = comma;
  return item;
}

}  // namespace torvanel
