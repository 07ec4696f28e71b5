/*
 * Checks the cell, cursor, scroll and bell state of ScreenModel through its public calls alone.
 * Each test makes its own model, so no state passes between them. Positions off the screen are
 * tried first, then one window scroll, then repeated bell requests.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace torvanel {
namespace {

// No position a caller gives reaches outside the 80 x 25 cells: a write
// there is dropped, a read there is a blank, the cursor stays on the screen.
TEST(ScreenModel, NothingReachesOutsideTheScreen) {
  const struct {
    int row, column;
  } outside[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, -5}, {1000, 1000}, {25, 81}, {26, 80}};
  ScreenModel model;
  for (const auto& place : outside) {
    SCOPED_TRACE(std::to_string(place.row) + "," + std::to_string(place.column));
    model.setCell(place.row, place.column, 'X');
    EXPECT_EQ(model.cell(place.row, place.column), ScreenModel::kBlank);
    model.blankRow(place.row);
  }
  // A write let through could land in another cell: (1, 81) would be index 80, which is row 2,
  // column 1. Reading back the whole screen catches that.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(model.rowText(row), std::string(80, ' '));
  EXPECT_EQ(model.rowText(26), std::string(80, ' '));

  const struct {
    int row, column, cursorRow, cursorColumn;
  } moves[] = {{0, 0, 1, 1}, {30, 90, 25, 81}, {25, 81, 25, 81}, {-1, 40, 1, 40}, {12, 82, 12, 81}};
  for (const auto& move : moves) {
    model.moveCursor(move.row, move.column);
    EXPECT_EQ(model.cursorRow(), move.cursorRow);
    EXPECT_EQ(model.cursorColumn(), move.cursorColumn);
  }
}

TEST(ScreenModel, WindowScrollsRowsOneToTwentyFourAndKeepsRow25) {
  ScreenModel model;
  // Row 1 gets A, row 24 X and row 25 Y, so after the scroll a letter tells which row it came
  // from.
  for (int row = 1; row <= 25; ++row) model.setCell(row, 1, static_cast<std::uint8_t>('A' + row - 1));
  model.scrollWindow();
  EXPECT_EQ(model.cell(1, 1), 'B');
  EXPECT_EQ(model.cell(23, 1), 'X');
  EXPECT_EQ(model.cell(24, 1), ' ');
  EXPECT_EQ(model.cell(25, 1), 'Y');
  EXPECT_EQ(model.scrollCount(), 1u);
}

TEST(ScreenModel, BellsAskedForBeforeThePresenterLooksAreOne) {
  ScreenModel model;
  EXPECT_FALSE(model.takeBell());
  model.ringBell();
  model.ringBell();
  EXPECT_TRUE(model.takeBell());
  EXPECT_FALSE(model.takeBell());
}

}  // namespace
}  // namespace torvanel
