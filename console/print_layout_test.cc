#include "console/print_layout.h"

#include <gtest/gtest.h>

#include "tests/item_fitting_cases.h"

namespace torvanel {
namespace {

TEST(PrintLayout, CommaMovesToNextZoneOrEndsTheLine) {
  struct Case {
    int column;
    int blanks;  // 0: the line ends instead
  };
  const Case cases[] = {
      {1, 14}, {2, 13}, {14, 1}, {15, 14}, {43, 14}, {44, 13}, {56, 1}, {57, 0}, {70, 0}, {81, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zoneBlanks(c.column, 80), c.blanks) << "column " << c.column;
  }
}

// The look-up the console uses, for every column of an 80-column line and
// past its end (the stream's column counts on beyond 80), against the zones
// worked out by hand: a comma goes on to the start of the next zone (15, 29,
// 43, 57) when a whole zone still fits after it, and ends the line from
// column 57 on, where the zone at 71 would not fit.
TEST(PrintLayout, ZoneBlanksLookedUpAsWorkedOut) {
  struct Zone {
    int first, last;  // the columns a comma is written at
    int reaches;      // the column it moves to; 0: the line ends
  };
  constexpr Zone kZones[] = {{1, 14, 15}, {15, 28, 29}, {29, 42, 43}, {43, 56, 57}, {57, 200, 0}};
  for (const Zone& zone : kZones) {
    for (int column = zone.first; column <= zone.last; ++column) {
      const int blanks = zone.reaches == 0 ? 0 : zone.reaches - column;
      EXPECT_EQ(zoneBlanksOnLine<80>(column), blanks) << "column " << column;
      EXPECT_EQ(zoneBlanks(column, 80), blanks) << "column " << column;
    }
  }
}

TEST(PrintLayout, ItemFitsInRoomLeftOrStandsAtColumnOne) {
  for (const testing::ItemFittingCase& c : testing::itemFittingCases()) {
    EXPECT_EQ(itemNeedsLineEnd(c.used + 1, 80, c.shown.size()), c.newLine) << c.name;
  }
}

}  // namespace
}  // namespace torvanel
