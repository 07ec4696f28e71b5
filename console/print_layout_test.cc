#include "console/print_layout.h"

#include <gtest/gtest.h>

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

// The look-up the console uses, past the line's end too (the stream's
// column counts on beyond 80).
TEST(PrintLayout, ZoneBlanksLookedUpAsWorkedOut) {
  for (int column = 1; column <= 200; ++column) {
    EXPECT_EQ(zoneBlanksOnLine<80>(column), zoneBlanks(column, 80)) << "column " << column;
  }
}

TEST(PrintLayout, ItemFitsInRoomLeftOrStandsAtColumnOne) {
  EXPECT_FALSE(itemNeedsLineEnd(75, 80, 6));  // columns 75 to 80 exactly
  EXPECT_TRUE(itemNeedsLineEnd(76, 80, 6));
  EXPECT_FALSE(itemNeedsLineEnd(1, 80, 200));  // column 1 takes any length
  EXPECT_TRUE(itemNeedsLineEnd(81, 80, 1));     // a full line takes nothing
}

}  // namespace
}  // namespace torvanel
