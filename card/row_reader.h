// The rows of a card file: one horse per row, fields separated by a comma, a
// semicolon or a tab, with the quoting of RFC 4180 (a field in double quotes
// may hold separators, line ends and doubled quotes). Lines that are empty or
// blank and lines that start with '#' are no rows. CR LF, LF and CR each end
// a line once; the last line needs no line end.
//
// Memory stays the same whatever the file's size: the input is read in
// blocks, a field keeps at most its first kKeptFieldBytes bytes and a row
// its first kKeptFields fields; the rest is counted, not kept.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_input.h"

namespace torvanel::card {

enum class QuoteFault : unsigned char {
  None,
  TextAfterClose,  // «"45"4»: the quote closed, and more follows before the separator
  Unclosed,        // the file ends inside the quotes
};

// A field's text is the reader's own bytes where it stands whole among them
// (most fields: unquoted, in one piece), not copied; else the field's own
// copy (quoted, truncated, or cut by a read). The reader's bytes hold until
// it reads the next row, and so does such a text; a copy of a field has a
// copy of its text, and holds as long as the copy does.
class Field {
 public:
  Field() = default;
  explicit Field(std::string text) : own_(std::move(text)), owned_(true) {}
  Field(const Field& other)
      : quoted(other.quoted), truncated(other.truncated), quoteFault(other.quoteFault), own_(other.text()),
        owned_(true) {}
  Field& operator=(const Field& other) {
    if (this != &other) *this = Field(other);
    return *this;
  }
  Field(Field&&) noexcept = default;
  Field& operator=(Field&&) noexcept = default;
  ~Field() = default;

  // Unquoted, doubled quotes made single.
  std::string_view text() const { return owned_ ? std::string_view(own_) : shared_; }

  bool quoted = false;     // it began with a double quote
  bool truncated = false;  // longer than kKeptFieldBytes: only their first are kept
  QuoteFault quoteFault = QuoteFault::None;

 private:
  friend class RowReader;
  std::string_view shared_;  // the reader's bytes, unless owned_
  std::string own_;
  bool owned_ = false;
};

struct Row {
  std::size_t line = 0;        // the line (from 1) the row starts on
  std::size_t fieldCount = 0;  // all the fields of the row
  // The first min(fieldCount, kKeptFields) fields; entries beyond those are
  // left from earlier rows and mean nothing.
  std::vector<Field> fields;
};

class RowReader {
 public:
  static constexpr std::size_t kKeptFields = 16;
  static constexpr std::size_t kKeptFieldBytes = 1024;
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // `separator` ',', ';' or '\t'; '\0' to take the one that the first row
  // uses most (outside quotes; a comma when it uses none). The first row
  // read starts on line `line`.
  RowReader(BlockInput& input, char separator, std::size_t line = 1);
  // The rows of `bytes`, which stay in place while they are read: a block
  // of whole rows cut from a file (endOfWholeRows), its first row on line
  // `line`.
  RowReader(std::string_view bytes, char separator, std::size_t line);

  // The next row; false at the end of the input, or when a read failed.
  bool next(Row& row);
  // The reason of a failed read, or "".
  const std::string& failure() const { return failure_; }
  // The separator, once the first row has been read.
  char separator() const { return separator_; }
  // The line the next row would start on.
  std::size_t line() const { return line_; }

 private:
  int peek() {
    if (at_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(bytes_[at_]);
  }
  bool fill();
  void setSeparator(char separator);
  void detectSeparator();
  // Reads one line's row; false at the end of the input.
  bool readRow(Row& row);
  bool readUsualRow(Row& row);
  void readQuoted(Field* field);
  void readUnquoted(Field* field, bool& rowEnded);
  void skipLine();
  void endLine(int c);
  static bool isBlankRow(const Row& row);
  // A field's text: bytes of the block extend it where they follow it there,
  // anything else makes it the field's own copy.
  static void keep(Field* field, const char* bytes, std::size_t count) {
    if (field == nullptr) return;
    // The usual field: its first bytes, and all of it.
    if (!field->owned_ && field->shared_.empty() && count <= kKeptFieldBytes) {
      field->shared_ = {bytes, count};
      return;
    }
    keepMore(field, bytes, count);
  }
  static void keepMore(Field* field, const char* bytes, std::size_t count);
  static void keepCopy(Field* field, char c);
  static void own(Field& field);
  // The row's next field, emptied; nullptr beyond the kept ones.
  static Field* startField(Row& row) {
    Field* field = nullptr;
    if (row.fieldCount < kKeptFields) {
      if (row.fields.size() <= row.fieldCount) row.fields.resize(row.fieldCount + 1);
      field = &row.fields[row.fieldCount];
      field->shared_ = {};
      field->owned_ = false;  // what its own copy held is left, unused
      field->quoted = false;
      field->truncated = false;
      field->quoteFault = QuoteFault::None;
    }
    ++row.fieldCount;
    return field;
  }
  // Before the block's bytes move: the fields of the row being read that
  // are still the block's bytes become copies.
  void ownTheRowBeingRead();

  BlockInput* input_;  // nullptr: the bytes were given whole
  char separator_ = '\0';
  // The bytes that end an unquoted field: the separator and the line ends,
  // looked up at once instead of compared one by one.
  std::array<bool, 256> stops_{};
  std::vector<char> block_;  // what is read from the input
  const char* bytes_;        // the block, or the bytes given
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::size_t line_ = 1;
  std::string failure_;
  Row* reading_ = nullptr;  // the row whose fields are being read
};

// The separator that the first row of `bytes` (a file's first bytes) uses
// most, counted as the reader does: nullopt when the bytes hold no whole
// line with a row on it and more may follow (`complete` false).
std::optional<char> firstRowSeparator(std::string_view bytes, bool complete);

// Where a file is cut into blocks that are read one by one, each as if the
// file were read whole: `bytes` start at a row's start (or a comment's);
// the place after the last line end in them that ends a row or a comment,
// not one inside quotes, or 0 when there is none. A CR at their very end
// may be the first half of a CR LF: it ends a row only when the file ends
// there (`ended`), and then so do all the bytes.
std::size_t endOfWholeRows(std::string_view bytes, char separator, bool ended);

// True when the row is a row of field names ("Horse ID,Distance,A-TIME,..."):
// its second field reads "distance" and its third "a-time" or "atime", in any
// case, blanks, hyphens, underscores and points left out.
bool isHeaderRow(const Row& row);

}  // namespace torvanel::card
