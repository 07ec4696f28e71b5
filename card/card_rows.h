// The rows of a card file rated one after another: each written to the
// output, and what becomes of it told in the rows' order, so that a row's
// summary line and its report can go where the run sends them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "card/card_output.h"
#include "card/row_rating.h"
#include "card/row_reader.h"

namespace torvanel::card {

// What becomes of each row after its output row is written, and of a file
// whose reading failed. `file` is the file's name as the reports show it.
class RowOutcomes {
 public:
  // The row was rated: its summary line is printed when the card is.
  virtual void rated(const RatedRow& rated) = 0;
  // The row was not rated: `error` says why (errorText).
  virtual void refused(std::string_view file, std::size_t line, std::string error) = 0;
  virtual void readFailed(std::string_view file, std::string_view reason) = 0;

 protected:
  ~RowOutcomes() = default;
};

// Rates rows, with room for one row and its figures reused from row to row.
class RowRater {
 public:
  // With room for the fields a row keeps: made on one thread and used on
  // another, it then allocates nothing there for the usual rows (a thread's
  // first allocation gives it an allocator arena of its own, some 10 KiB
  // of memory and more of the C library's code).
  RowRater() { row_.fields.reserve(RowReader::kKeptFields); }

  // Every row that `reader` gives, to `writer` and `outcomes`. `firstRow`
  // says that the next row is its file's first, which is skipped when it is
  // a row of field names; it is false once any row was read.
  void rateRows(RowReader& reader, std::string_view file, bool& firstRow, CardWriter& writer,
                RowOutcomes& outcomes);

 private:
  Row row_;
  RatedRow rated_;
};

}  // namespace torvanel::card
