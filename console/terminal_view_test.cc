#include "console/terminal_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvanel {
namespace {

struct Place {
  int row;
  int column;
};

struct ViewCase {
  const char* name;
  int rows, columns;          // the terminal
  std::vector<Place> cursor;  // where the cursor goes, one after another
  int viewRows, viewColumns;
  int top, left;              // where the view then stands
};

class TerminalViewFollows : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TerminalViewFollows, TheCursorByWholeRowsFromTheLeftmostColumnsThatHoldIt) {
  const ViewCase& c = GetParam();
  TerminalView view;
  view.resize(c.rows, c.columns);
  for (const Place& place : c.cursor) {
    view.follow(place.row, place.column);
    // Whatever happened before, the cursor's cell is in view.
    ASSERT_GE(place.row, view.top());
    ASSERT_LE(place.row, view.top() + view.rows() - 1);
    ASSERT_GE(place.column, view.left());
    ASSERT_LE(place.column, view.left() + view.columns() - 1);
  }
  EXPECT_EQ(view.rows(), c.viewRows);
  EXPECT_EQ(view.columns(), c.viewColumns);
  EXPECT_EQ(view.top(), c.top);
  EXPECT_EQ(view.left(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalViewFollows,
    ::testing::Values(
        // At least 80 x 25: the whole screen in the top-left corner, always.
        ViewCase{"WholeScreen", 25, 80, {{25, 80}, {1, 1}, {24, 36}}, 25, 80, 1, 1},
        ViewCase{"LargerTerminal", 60, 200, {{25, 80}}, 25, 80, 1, 1},
        ViewCase{"UnknownSize", 0, 0, {{25, 80}}, 25, 80, 1, 1},
        // A multiplexer's pane: row 25 comes into view only when the cursor
        // goes there, by one row.
        ViewCase{"TwentyThreeRows", 23, 80, {{23, 63}}, 23, 80, 1, 1},
        ViewCase{"TwentyThreeRowsAtTheBottom", 23, 80, {{24, 34}}, 23, 80, 2, 1},
        ViewCase{"TwentyFourRowsRow25", 24, 80, {{25, 1}}, 24, 80, 2, 1},
        // Back up: by as many rows as it takes, no more.
        ViewCase{"BackUp", 12, 40, {{25, 80}, {10, 50}}, 12, 40, 10, 11},
        // The columns start at column 1 whenever the cursor fits from there,
        // wherever the view stood before: a prompt after a long line is
        // seen from its start.
        ViewCase{"LeftAgain", 12, 40, {{1, 80}, {1, 39}}, 12, 40, 1, 1},
        ViewCase{"LeftAgainToTheEdge", 12, 40, {{1, 80}, {1, 40}}, 12, 40, 1, 1},
        ViewCase{"LeftOnlyAsFarAsTheCursor", 12, 40, {{1, 80}, {1, 60}}, 12, 40, 1, 21},
        ViewCase{"RightAgain", 12, 40, {{1, 80}, {1, 1}, {1, 41}}, 12, 40, 1, 2},
        ViewCase{"OneCell", 1, 1, {{17, 33}}, 1, 1, 17, 33},
        ViewCase{"NarrowAndTall", 30, 10, {{3, 75}}, 25, 10, 1, 66}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(TerminalView, ResizeKeepsThePlaceAsFarAsItFits) {
  TerminalView view;
  view.resize(12, 40);
  view.follow(25, 80);
  ASSERT_EQ(view.top(), 14);
  ASSERT_EQ(view.left(), 41);
  view.resize(20, 60);
  EXPECT_EQ(view.top(), 6);  // rows 6 to 25
  EXPECT_EQ(view.left(), 21);
  view.resize(30, 100);
  EXPECT_EQ(view.top(), 1);
  EXPECT_EQ(view.left(), 1);
}

TEST(TerminalView, WindowRowsScrollOnlyWhenTwoOrMoreAreShown) {
  const struct {
    int rows, cursorRow, windowBottom;
  } cases[] = {
      {25, 1, 24},  // the screen's own window, rows 1 to 24
      {30, 1, 24},
      {12, 1, 12},  // every row shown is a window row
      {12, 25, 11}, // rows 14 to 25: row 25 is not
      {2, 25, 0},   // rows 24 and 25: one window row, nothing scrolls
      {1, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, cursor on row " + std::to_string(c.cursorRow));
    TerminalView view;
    view.resize(c.rows, 80);
    view.follow(c.cursorRow, 1);
    EXPECT_EQ(view.windowBottom(), c.windowBottom);
  }
}

}  // namespace
}  // namespace torvanel
