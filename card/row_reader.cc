#include "card/row_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace torvanel::card {

namespace {

constexpr char kQuote = '"';
constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool isLineEnd(int c) { return c == kCR || c == kLF; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

void keep(Field* field, const char* bytes, std::size_t count) {
  if (field == nullptr) return;
  const std::size_t room =
      RowReader::kKeptFieldBytes - std::min(field->text.size(), RowReader::kKeptFieldBytes);
  if (count > room) {
    field->truncated = true;
    count = room;
  }
  field->text.append(bytes, count);
}

void keep(Field* field, char c) { keep(field, &c, 1); }

Field* startField(Row& row) {
  Field* field = nullptr;
  if (row.fieldCount < RowReader::kKeptFields) {
    if (row.fields.size() <= row.fieldCount) row.fields.resize(row.fieldCount + 1);
    field = &row.fields[row.fieldCount];
    field->text.clear();
    field->quoted = false;
    field->truncated = false;
    field->quoteFault = QuoteFault::None;
  }
  ++row.fieldCount;
  return field;
}

}  // namespace

RowReader::RowReader(BlockInput& input, char separator)
    : input_(input), separator_(separator), block_(kBlockSize) {}

// Keeps what is not yet taken at the front of the block and reads after it.
bool RowReader::fill() {
  if (ended_) return at_ < end_;
  std::memmove(block_.data(), block_.data() + at_, end_ - at_);
  end_ -= at_;
  at_ = 0;
  const long count = input_.read(block_.data() + end_, block_.size() - end_, failure_);
  if (count <= 0) {
    ended_ = true;
    if (count < 0 && failure_.empty()) failure_ = "read failed";
  } else {
    end_ += static_cast<std::size_t>(count);
  }
  return at_ < end_;
}

// Counts the separators outside quotes on the first line that holds a row
// (not a comment, not only blanks and separators), and takes the most used;
// a comma before a semicolon before a tab. The input is read on until that
// line has ended, the block is full or the input ends, so that a pipe fed a
// row at a time is answered row by row.
void RowReader::detectSeparator() {
  constexpr std::array<char, 3> kCandidates{',', ';', '\t'};
  std::array<std::size_t, 3> counts{};
  for (;;) {
    counts = {};
    bool quoted = false;
    bool content = false;
    bool comment = false;
    bool lineStart = true;
    bool lineFound = false;
    for (std::size_t i = at_; i < end_ && !lineFound; ++i) {
      const char c = block_[i];
      if (lineStart) comment = c == '#';
      lineStart = false;
      if (quoted) {
        quoted = c != kQuote;
      } else if (isLineEnd(c)) {
        lineFound = content && !comment;
        if (!lineFound) counts = {};
        content = false;
        lineStart = true;
      } else if (comment) {
        continue;
      } else if (const auto* candidate = std::find(kCandidates.begin(), kCandidates.end(), c);
                 candidate != kCandidates.end()) {
        ++counts[static_cast<std::size_t>(candidate - kCandidates.begin())];
      } else if (c != ' ') {
        content = true;
        quoted = c == kQuote;
      }
    }
    if (lineFound || ended_ || end_ - at_ == block_.size()) break;
    fill();
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  separator_ = *most == 0 ? ',' : kCandidates[static_cast<std::size_t>(most - counts.begin())];
}

// A CR and an LF right after it are one line end.
void RowReader::endLine(int c) {
  if (c == kCR && peek() == kLF) ++at_;
  ++line_;
}

void RowReader::skipLine() {
  for (int c = peek(); c >= 0; c = peek()) {
    ++at_;
    if (isLineEnd(c)) {
      endLine(c);
      return;
    }
  }
}

// After the opening quote: up to the closing one, a doubled quote taken as
// one. Line ends inside are part of the field, and still counted.
void RowReader::readQuoted(Field* field) {
  for (;;) {
    const int c = peek();
    if (c < 0) {
      if (field != nullptr) field->quoteFault = QuoteFault::Unclosed;
      return;
    }
    ++at_;
    if (c == kQuote) {
      if (peek() == kQuote) {
        ++at_;
        keep(field, kQuote);
        continue;
      }
      const int after = peek();
      if (after >= 0 && after != separator_ && !isLineEnd(after) && field != nullptr) {
        field->quoteFault = QuoteFault::TextAfterClose;
      }
      return;
    }
    keep(field, static_cast<char>(c));
    if (c == kCR && peek() == kLF) {
      ++at_;
      keep(field, kLF);
    }
    if (isLineEnd(c)) ++line_;
  }
}

// Up to the separator (taken), the line end (taken) or the end of the input.
void RowReader::readUnquoted(Field* field, bool& rowEnded) {
  for (;;) {
    if (at_ == end_ && !fill()) {
      rowEnded = true;
      return;
    }
    const char* const start = block_.data() + at_;
    const char* const stop = block_.data() + end_;
    // The separator in a local: a char read through the block may alias the
    // member, which would then be loaded again for every byte.
    const char separator = separator_;
    const char* c = start;
    while (c != stop && *c != separator && *c != kCR && *c != kLF) ++c;
    keep(field, start, static_cast<std::size_t>(c - start));
    at_ += static_cast<std::size_t>(c - start);
    if (c == stop) continue;
    const char found = *c;
    ++at_;
    if (found == separator_) return;
    endLine(found);
    rowEnded = true;
    return;
  }
}

bool RowReader::readRow(Row& row) {
  row.line = line_;
  row.fieldCount = 0;
  bool rowEnded = false;
  while (!rowEnded) {
    Field* field = startField(row);
    if (peek() == kQuote) {
      ++at_;
      if (field != nullptr) field->quoted = true;
      readQuoted(field);
    }
    readUnquoted(field, rowEnded);
  }
  return true;
}

bool RowReader::isBlankRow(const Row& row) {
  const std::size_t kept = std::min(row.fieldCount, kKeptFields);
  return std::all_of(row.fields.begin(), row.fields.begin() + static_cast<std::ptrdiff_t>(kept),
                     [](const Field& field) {
                       return !field.quoted && std::all_of(field.text.begin(), field.text.end(), isBlank);
                     });
}

bool RowReader::next(Row& row) {
  for (;;) {
    const int c = peek();
    if (c < 0) return false;
    if (c == '#') {
      skipLine();
      continue;
    }
    if (separator_ == '\0') detectSeparator();
    readRow(row);
    if (!isBlankRow(row)) return true;
  }
}

namespace {

// "A-Time" and "a_time" read "atime".
std::string nameKey(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_' || c == '.') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

}  // namespace

bool isHeaderRow(const Row& row) {
  if (row.fieldCount < 3) return false;
  return nameKey(row.fields[1].text) == "distance" && nameKey(row.fields[2].text) == "atime";
}

}  // namespace torvanel::card
