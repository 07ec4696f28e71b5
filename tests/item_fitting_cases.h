// The rule every printed line follows, on the screen, the stream and the
// printer alike: an item that does not fit in the room left on the line
// starts on a new line, unless the line is empty (then it stands at column 1
// whatever its length); a full line has room for nothing. A number item is
// its text and a trailing blank, so it takes more room than its digits.
#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace torvanel::testing {

struct ItemFittingCase {
  const char* name;
  int used;                     // characters already on the line
  std::optional<float> number;  // a number item, or else the text `shown`
  std::string shown;            // the item as it stands on the line
  bool newLine;                 // whether it starts on the next line
  // How much of the item stands on the line it starts on (80 columns).
  std::size_t shownOnItsLine() const {
    const int room = newLine ? 80 : 80 - used;
    return std::min(shown.size(), static_cast<std::size_t>(room));
  }
};

inline void PrintTo(const ItemFittingCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<ItemFittingCase>& itemFittingCases() {
  static const std::vector<ItemFittingCase> cases = {
      {"text_ending_in_column_80", 74, std::nullopt, "ABCDEF", false},
      {"text_one_column_too_long", 75, std::nullopt, "ABCDEF", true},
      {"number_ending_in_column_80", 75, 941.0f, " 941 ", false},
      {"number_one_column_too_long", 76, 941.0f, " 941 ", true},
      {"short_number_ending_in_column_80", 77, 5.0f, " 5 ", false},
      {"short_number_one_column_too_long", 78, 5.0f, " 5 ", true},
      {"negative_number_with_room_for_its_digits_only", 73, -1234.5f, "-1234.5 ", true},
      {"negative_number_ending_in_column_80", 72, -1234.5f, "-1234.5 ", false},
      {"long_text_on_an_empty_line", 0, std::nullopt, std::string(90, 'y'), false},
      {"anything_after_a_full_line", 80, std::nullopt, "A", true},
  };
  return cases;
}

}  // namespace torvanel::testing
