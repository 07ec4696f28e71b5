/*
 * Writes an output row for refused rows as well as rated ones, before telling the outcome.
 */
#include "card/card_rows.h"

namespace torvanel::card {

void RowRater::rateRows(RowReader& reader, std::string_view file, bool& firstRow, CardWriter& writer,
                        RowOutcomes& outcomes) {
  while (reader.next(row_)) {
    const bool header = firstRow && isHeaderRow(row_);
    // Cleared even when the row is skipped, so a second row of names is rated as data, in later
    // calls too.
    firstRow = false;
    if (header) continue;
    rateRow(row_, rated_);
    writer.writeRow(rated_);
    if (rated_.rated) {
      outcomes.rated(rated_);
    } else {
      outcomes.refused(file, row_.line, errorText(rated_.error));
    }
  }
}

}  // namespace torvanel::card
