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

}  // namespace

void RowReader::own(Field& field) {
  if (field.owned_) return;
  field.own_.assign(field.shared_);
  field.owned_ = true;
}

void RowReader::keepMore(Field* field, const char* bytes, std::size_t count) {
  const std::size_t held = field->text().size();
  const std::size_t room = kKeptFieldBytes - std::min(held, kKeptFieldBytes);
  if (!field->owned_ && count <= room &&
      (held == 0 || field->shared_.data() + held == bytes)) {
    field->shared_ = {held == 0 ? bytes : field->shared_.data(), held + count};
    return;
  }
  own(*field);
  if (count > room) {
    field->truncated = true;
    count = room;
  }
  field->own_.append(bytes, count);
}

void RowReader::keepCopy(Field* field, char c) {
  if (field == nullptr) return;
  own(*field);
  if (field->own_.size() >= kKeptFieldBytes) {
    field->truncated = true;
    return;
  }
  field->own_ += c;
}

void RowReader::ownTheRowBeingRead() {
  if (reading_ == nullptr) return;
  const std::size_t kept = std::min(reading_->fieldCount, kKeptFields);
  for (std::size_t i = 0; i < kept; ++i) own(reading_->fields[i]);
}

RowReader::RowReader(BlockInput& input, char separator, std::size_t line)
    : input_(&input), block_(kBlockSize), bytes_(block_.data()), line_(line) {
  setSeparator(separator);
}

RowReader::RowReader(std::string_view bytes, char separator, std::size_t line)
    : input_(nullptr), bytes_(bytes.data()), end_(bytes.size()), ended_(true), line_(line) {
  setSeparator(separator);
}

void RowReader::setSeparator(char separator) {
  separator_ = separator;
  stops_ = {};
  stops_[static_cast<unsigned char>(kCR)] = true;
  stops_[static_cast<unsigned char>(kLF)] = true;
  if (separator != '\0') stops_[static_cast<unsigned char>(separator)] = true;
}

// Keeps what is not yet taken at the front of the block and reads after it.
bool RowReader::fill() {
  if (ended_) return at_ < end_;
  ownTheRowBeingRead();
  std::memmove(block_.data(), block_.data() + at_, end_ - at_);
  end_ -= at_;
  at_ = 0;
  const long count = input_->read(block_.data() + end_, block_.size() - end_, failure_);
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
// a comma before a semicolon before a tab. Without such a line, the counts
// of the last line begun, once nothing more can come.
std::optional<char> firstRowSeparator(std::string_view bytes, bool complete) {
  constexpr std::array<char, 3> kCandidates{',', ';', '\t'};
  std::array<std::size_t, 3> counts{};
  bool quoted = false;
  bool content = false;
  bool comment = false;
  bool lineStart = true;
  bool lineFound = false;
  for (std::size_t i = 0; i < bytes.size() && !lineFound; ++i) {
    const char c = bytes[i];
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
  if (!lineFound && !complete) return std::nullopt;
  const auto most = std::max_element(counts.begin(), counts.end());
  return *most == 0 ? ',' : kCandidates[static_cast<std::size_t>(most - counts.begin())];
}

// The input is read on until the first row's line has ended, the block is
// full or the input ends, so that a pipe fed a row at a time is answered row
// by row.
void RowReader::detectSeparator() {
  for (;;) {
    const bool complete = ended_ || end_ - at_ == block_.size();
    if (const std::optional<char> found = firstRowSeparator({bytes_ + at_, end_ - at_}, complete)) {
      setSeparator(*found);
      return;
    }
    fill();
  }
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
        keepCopy(field, kQuote);
        continue;
      }
      const int after = peek();
      if (after >= 0 && after != separator_ && !isLineEnd(after) && field != nullptr) {
        field->quoteFault = QuoteFault::TextAfterClose;
      }
      return;
    }
    keep(field, bytes_ + at_ - 1, 1);
    if (c == kCR && peek() == kLF) {
      ++at_;
      keep(field, bytes_ + at_ - 1, 1);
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
    const char* const start = bytes_ + at_;
    const char* const stop = bytes_ + end_;
    const char* c = start;
    while (c != stop && !stops_[static_cast<unsigned char>(*c)]) ++c;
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
  reading_ = &row;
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
  reading_ = nullptr;
  return true;
}

bool RowReader::isBlankRow(const Row& row) {
  const std::size_t kept = std::min(row.fieldCount, kKeptFields);
  return std::all_of(row.fields.begin(), row.fields.begin() + static_cast<std::ptrdiff_t>(kept),
                     [](const Field& field) {
                       const std::string_view text = field.text();
                       return !field.quoted && std::all_of(text.begin(), text.end(), isBlank);
                     });
}

// The usual row in one pass over the bytes at hand: no quote at a field's
// start, no field longer than is kept, and its line end among the bytes
// (or the input's end). False, with nothing taken, for any other row, which
// readRow reads.
bool RowReader::readUsualRow(Row& row) {
  const char* p = bytes_ + at_;
  const char* const end = bytes_ + end_;
  row.fieldCount = 0;
  bool lineEnded = false;  // not at the input's end
  for (;;) {
    if (p != end && *p == kQuote) return false;
    const char* const start = p;
    while (p != end && !stops_[static_cast<unsigned char>(*p)]) ++p;
    if (static_cast<std::size_t>(p - start) > kKeptFieldBytes) return false;
    if (Field* field = startField(row); field != nullptr) field->shared_ = {start, static_cast<std::size_t>(p - start)};
    if (p == end) {
      if (!ended_) return false;  // more of the row may come
      break;
    }
    const char found = *p++;
    if (found == separator_) continue;
    if (found == kCR) {
      if (p == end && !ended_) return false;  // an LF may come
      if (p != end && *p == kLF) ++p;
    }
    lineEnded = true;
    break;
  }
  row.line = line_;
  if (lineEnded) ++line_;
  at_ = static_cast<std::size_t>(p - bytes_);
  return true;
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
    if (!readUsualRow(row)) readRow(row);
    if (!isBlankRow(row)) return true;
  }
}

namespace {

// The place after the line end at `at` (a CR or an LF): a CR and an LF after
// it are one; 0 when a CR stands last and an LF may still follow it.
std::size_t afterLineEnd(std::string_view bytes, std::size_t at, bool ended) {
  if (bytes[at] == kLF || at + 1 < bytes.size()) return at + (bytes[at] == kCR && bytes[at + 1] == kLF ? 2 : 1);
  return ended ? at + 1 : 0;
}

// Without a quote every line end ends a row or a comment: the last one.
std::size_t endOfUnquotedRows(std::string_view bytes, bool ended) {
  for (std::size_t at = bytes.size(); at-- > 0;) {
    if (!isLineEnd(bytes[at])) continue;
    if (const std::size_t end = afterLineEnd(bytes, at, ended); end != 0) return end;
  }
  return 0;
}

}  // namespace

// The reader's own steps, byte by byte: a '#' at a row's start begins a
// comment to the line's end; a quote at a field's start opens it, a doubled
// quote stays inside, and after the closing one the field goes on unquoted.
std::size_t endOfWholeRows(std::string_view bytes, char separator, bool ended) {
  if (ended) return bytes.size();
  if (bytes.find(kQuote) == std::string_view::npos) return endOfUnquotedRows(bytes, ended);
  enum class State : unsigned char { RowStart, FieldStart, Unquoted, Quoted, QuoteInQuoted, Comment };
  State state = State::RowStart;
  std::size_t end = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    switch (state) {
      case State::RowStart:
        if (c == '#') {
          state = State::Comment;
          continue;
        }
        [[fallthrough]];
      case State::FieldStart:
        if (c == kQuote) {
          state = State::Quoted;
          continue;
        }
        [[fallthrough]];
      case State::Unquoted:
        state = c == separator ? State::FieldStart : State::Unquoted;
        break;
      case State::Quoted:
        if (c == kQuote) state = State::QuoteInQuoted;
        continue;
      case State::QuoteInQuoted:
        // A second quote is one quote of the text; anything else follows
        // the closed quotes, unquoted.
        state = c == kQuote ? State::Quoted : c == separator ? State::FieldStart : State::Unquoted;
        if (c == kQuote) continue;
        break;
      case State::Comment:
        break;
    }
    if (!isLineEnd(c)) continue;
    const std::size_t after = afterLineEnd(bytes, at, ended);
    if (after == 0) break;
    end = after;
    at = after - 1;
    state = State::RowStart;
  }
  return end;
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
  return nameKey(row.fields[1].text()) == "distance" && nameKey(row.fields[2].text()) == "atime";
}

}  // namespace torvanel::card
