// The rating of one row: the horse identifier and the six entries read by the
// rules of the program's own prompts, then the pace figures and S-RATE worked
// out by the program's own arithmetic, in the order of a printed answer. A row
// that cannot be rated says which field and why, or which failure of the
// arithmetic stopped it, as the program would have said it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "card/row_reader.h"
#include "console/number_text.h"
#include "pace/race_figures.h"

namespace torvanel::card {

// The fields of a row, in the order a printed answer asks for them; their
// names are the program's prompts.
inline constexpr std::size_t kRowFields = 7;
inline constexpr std::size_t kEntries = 6;  // all but the identifier
inline constexpr std::array<std::string_view, kRowFields> kFieldNames{
    "Horse ID", "Distance", "A-TIME", "B-TIME", "LB1", "LB2", "VARIANT"};
// The figures, as the answer screens label them.
inline constexpr std::size_t kFigures = 5;
inline constexpr std::array<std::string_view, kFigures> kFigureNames{"EPR", "FFR", "TPR", "E%", "S-RATE"};

// The longest line the program's line editor takes: no entry is longer.
inline constexpr std::size_t kLongestEntry = 255;

// Why a row was not rated: «B-TIME: not a number: 1:11.2». `field` is a
// field's name, "row" for the number of fields, or "figures" for a failure
// of the arithmetic (reason its message, text the address the program's
// report gives).
struct RowError {
  std::string_view field;
  std::string_view reason;
  std::string text;
  bool any() const { return !field.empty(); }
};

// An entry's echo where it is the text as typed (shownAsTyped: «45.4»,
// «6», most entries): those bytes, for the writer to copy instead of
// working the number's text out. A length of 0 is no such echo.
struct TypedEcho {
  char text[kLongestShownAsTyped];
  unsigned char length = 0;
  std::string_view view() const { return {text, length}; }
};

struct RatedRow {
  RaceFigures figures;  // horseId, the typed entries, the figures
  // The entries as typed, in the order of kFieldNames from Distance; only
  // the first `entriesRead` of them were read (the rest could not be).
  std::array<float, kEntries> entries{};
  std::array<bool, kEntries> entryRead{};
  std::array<TypedEcho, kEntries> echoes{};
  bool idRead = false;
  // The figures as the screen shows them: EPR, FFR, TPR, E%, S-RATE.
  std::array<float, kFigures> shown{};
  bool rated = false;
  RowError error;
};

// Rates `row` into `rated` (whose storage is reused from row to row).
void rateRow(const Row& row, RatedRow& rated);

// A number as the program shows it, without the sign position's blank:
// «90.99999», «-11», «1E+07». At `out`, which needs kNumberTextRoom bytes;
// returns the end.
char* writeShownNumber(float value, char* out);
std::string shownNumber(float value);

}  // namespace torvanel::card
