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

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "card/card_input.h"

namespace torvanel::card {

enum class QuoteFault : unsigned char {
  None,
  TextAfterClose,  // «"45"4»: the quote closed, and more follows before the separator
  Unclosed,        // the file ends inside the quotes
};

struct Field {
  std::string text;        // unquoted, doubled quotes made single
  bool quoted = false;     // it began with a double quote
  bool truncated = false;  // longer than kKeptFieldBytes: only their first are kept
  QuoteFault quoteFault = QuoteFault::None;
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
  // uses most (outside quotes; a comma when it uses none).
  RowReader(BlockInput& input, char separator);

  // The next row; false at the end of the input, or when a read failed.
  bool next(Row& row);
  // The reason of a failed read, or "".
  const std::string& failure() const { return failure_; }
  // The separator, once the first row has been read.
  char separator() const { return separator_; }

 private:
  int peek() {
    if (at_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(block_[at_]);
  }
  bool fill();
  void detectSeparator();
  // Reads one line's row; false at the end of the input.
  bool readRow(Row& row);
  void readQuoted(Field* field);
  void readUnquoted(Field* field, bool& rowEnded);
  void skipLine();
  void endLine(int c);
  static bool isBlankRow(const Row& row);

  BlockInput& input_;
  char separator_;
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  std::size_t line_ = 1;
  std::string failure_;
};

// True when the row is a row of field names ("Horse ID,Distance,A-TIME,..."):
// its second field reads "distance" and its third "a-time" or "atime", in any
// case, blanks, hyphens, underscores and points left out.
bool isHeaderRow(const Row& row);

}  // namespace torvanel::card
