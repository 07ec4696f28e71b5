// The rated rows as the card's output: comma separated (RFC 4180), tab
// separated (the same quoting), or aligned columns for a terminal. Each has a
// row of names first, then per row the identifier, the six entries as the
// program echoes them, the five figures as it shows them, and the error.
#pragma once

#include <string_view>

#include "card/card_input.h"
#include "card/row_rating.h"

namespace torvanel::card {

enum class CardFormat : unsigned char { Csv, Tsv, Text };

class CardWriter {
 public:
  CardWriter(CardFormat format, BlockOutput& output) : format_(format), output_(output) {}
  void writeHeader();
  void writeRow(const RatedRow& rated);

 private:
  void field(std::string_view text, std::size_t width, bool rightAligned);
  void number(bool present, float value, std::size_t width);
  void entry(const RatedRow& rated, std::size_t index);
  bool writeRatedRow(const RatedRow& rated);
  char separator() const { return format_ == CardFormat::Csv ? ',' : '\t'; }
  void separatedNumber(float value);
  void alignedNumber(bool present, float value, std::size_t width);
  void endField();
  void endRow();

  CardFormat format_;
  BlockOutput& output_;
  bool first_ = true;  // no field yet on the row
};

// The text of the error column: «B-TIME: not a number: 1:11.2».
std::string errorText(const RowError& error);

}  // namespace torvanel::card
