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
  if (!needsQuotes(text, format_ == CardFormat::Csv ? ',' : '\t')) {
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

// A number never needs quotes: its text goes straight into the output, the
// sign position taking the separator's place, «,90.99999», or moved on by
// one for a minus, «,-11».
void CardWriter::separatedNumber(float value) {
  char* const start = output_.reserve(kNumberTextRoom + 1);
  char* end = writeNumberText(value, start);
  if (*start == '-') {
    std::memmove(start + 1, start, static_cast<std::size_t>(end - start));
    ++end;
  }
  *start = format_ == CardFormat::Csv ? ',' : '\t';
  output_.commit(end);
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
    // All of the echo's room copied at once: cheaper than its exact length.
    char* const start = output_.reserve(sizeof echo.text + 1);
    *start = format_ == CardFormat::Csv ? ',' : '\t';
    std::memcpy(start + 1, echo.text, sizeof echo.text);
    output_.commit(start + 1 + echo.length);
  }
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
