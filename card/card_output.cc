#include "card/card_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace torvanel::card {

namespace {

// Column widths of the text form: the identifier, the six entries, the five
// figures. A longer text widens its own row's column only.
constexpr std::size_t kIdWidth = 10;
constexpr std::array<std::size_t, kEntries> kEntryWidths{8, 8, 8, 6, 6, 7};
constexpr std::array<std::size_t, kFigures> kFigureWidths{9, 9, 9, 5, 6};
constexpr std::string_view kErrorName = "error";

// A number never needs quotes: its text goes straight into the output at
// `at`, the sign position taking the separator's place, «,90.99999», or
// moved on by one for a minus, «,-11». Needs kNumberTextRoom + 1 bytes;
// returns the end.
char* writeSeparatedNumber(char* at, float value, char separator) {
  char* end = writeNumberText(value, at);
  if (*at == '-') {
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at));
    ++end;
  }
  *at = separator;
  return end;
}

// An echo as typed, a separator before it: all of its room copied at once,
// cheaper than its exact length. Needs sizeof echo.text + 1 bytes.
char* writeSeparatedEcho(char* at, const TypedEcho& echo, char separator) {
  *at = separator;
  std::memcpy(at + 1, echo.text, sizeof echo.text);
  return at + 1 + echo.length;
}

// The room of a rated row composed at once: the identifier, and for each
// of the entries and figures a separator and a number's text (the error
// column's separator and the line end fit in a number's room).
constexpr std::size_t kRatedRowRoom = kLongestEntry + (kEntries + kFigures + 1) * (kNumberTextRoom + 1);

// A field that holds the separator, a quote or a line end goes in quotes,
// its quotes doubled.
bool needsQuotes(std::string_view text, char separator) {
  for (const char c : text) {
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

std::string errorText(const RowError& error) {
  std::string text(error.field);
  text += ": ";
  text += error.reason;
  if (!error.text.empty()) {
    text += ": ";
    text += error.text;
  }
  return text;
}

void CardWriter::endField() {
  if (!first_) output_.put(format_ == CardFormat::Csv ? ',' : format_ == CardFormat::Tsv ? '\t' : ' ');
  first_ = false;
}

void CardWriter::endRow() {
  output_.put('\n');
  first_ = true;
}

void CardWriter::field(std::string_view text, std::size_t width, bool rightAligned) {
  endField();
  if (format_ == CardFormat::Text) {
    // A terminal shows no line end or tab inside a column: each is a blank.
    const std::size_t pad = width > text.size() ? width - text.size() : 0;
    if (rightAligned) output_.write(std::string(pad, ' '));
    for (const char c : text) output_.put(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    if (!rightAligned && width != 0) output_.write(std::string(pad, ' '));
    return;
  }
  if (!needsQuotes(text, separator())) {
    output_.write(text);
    return;
  }
  output_.put('"');
  for (const char c : text) {
    if (c == '"') output_.put('"');
    output_.put(c);
  }
  output_.put('"');
}

void CardWriter::number(bool present, float value, std::size_t width) {
  if (present && format_ != CardFormat::Text && !first_) {
    separatedNumber(value);
    return;
  }
  alignedNumber(present, value, width);
}

void CardWriter::separatedNumber(float value) {
  char* const start = output_.reserve(kNumberTextRoom + 1);
  output_.commit(writeSeparatedNumber(start, value, separator()));
}

// An entry echoed as typed is copied as it stands, a separator before it;
// any other goes by its number.
void CardWriter::entry(const RatedRow& rated, std::size_t index) {
  const TypedEcho& echo = rated.echoes[index];
  if (!rated.entryRead[index] || echo.length == 0) {
    number(rated.entryRead[index], rated.entries[index], kEntryWidths[index]);
  } else if (format_ == CardFormat::Text || first_) {
    field(echo.view(), kEntryWidths[index], true);
  } else {
    char* const start = output_.reserve(sizeof echo.text + 1);
    output_.commit(writeSeparatedEcho(start, echo, separator()));
  }
}

// A rated row whose identifier needs no quotes, the most of a card's, in
// one piece: the identifier, the entries and figures, the empty error.
bool CardWriter::writeRatedRow(const RatedRow& rated) {
  const std::string_view id = rated.figures.horseId;
  if (format_ == CardFormat::Text || !rated.rated || id.size() > kLongestEntry || needsQuotes(id, separator())) {
    return false;
  }
  const char sep = separator();
  char* const start = output_.reserve(kRatedRowRoom);
  char* out = std::copy(id.begin(), id.end(), start);
  for (std::size_t i = 0; i < kEntries; ++i) {
    const TypedEcho& echo = rated.echoes[i];
    out = echo.length != 0 ? writeSeparatedEcho(out, echo, sep) : writeSeparatedNumber(out, rated.entries[i], sep);
  }
  for (const float figure : rated.shown) out = writeSeparatedNumber(out, figure, sep);
  *out++ = sep;
  *out++ = '\n';
  output_.commit(out);
  return true;
}

// The text form's column, the first field, or an empty one: the number's
// text in a buffer of its own first (kept out of the separated numbers'
// way, which need none).
void CardWriter::alignedNumber(bool present, float value, std::size_t width) {
  if (!present) {
    field({}, width, true);
    return;
  }
  char text[kNumberTextRoom];
  const char* const end = writeShownNumber(value, text);
  field({text, static_cast<std::size_t>(end - text)}, width, true);
}

void CardWriter::writeHeader() {
  field(kFieldNames[0], kIdWidth, false);
  for (std::size_t i = 0; i < kEntries; ++i) field(kFieldNames[i + 1], kEntryWidths[i], true);
  for (std::size_t i = 0; i < kFigures; ++i) field(kFigureNames[i], kFigureWidths[i], true);
  field(kErrorName, 0, false);
  endRow();
}

void CardWriter::writeRow(const RatedRow& rated) {
  if (writeRatedRow(rated)) return;
  field(rated.idRead ? std::string_view(rated.figures.horseId) : std::string_view(), kIdWidth, false);
  for (std::size_t i = 0; i < kEntries; ++i) entry(rated, i);
  for (std::size_t i = 0; i < kFigures; ++i) number(rated.rated, rated.shown[i], kFigureWidths[i]);
  if (rated.error.any()) {
    field(errorText(rated.error), 0, false);
  } else if (format_ != CardFormat::Text) {
    field({}, 0, false);
  }
  endRow();
}

}  // namespace torvanel::card
