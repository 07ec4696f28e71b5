/*
 * Compares what a terminal emulator shows with a screen model and describes the differences as
 * text, an empty string meaning a match. The comparison walks the terminal's cells through a view
 * whose top left corner lies at a given model cell, then checks the cursor. That corner is either
 * passed in or worked out from the two cursors. Models to compare against can be built from plain
 * rows of text.
 */
#include "tests/terminal_image.h"

#include <vterm.h>

#include <algorithm>

#include "console/cp437.h"

namespace torvanel::testing {

namespace {

char32_t glyphShown(std::uint8_t code, bool utf8) {
  if (utf8) return cp437CodePoint(code);
  return code >= 32 && code <= 126 ? code : U'?';
}

}  // namespace

std::string viewMismatch(const VtermScreen& terminal, const ScreenModel& model, int top, int left,
                         bool utf8) {
  const int rows = std::min(terminal.rows(), ScreenModel::kRows);
  const int columns = std::min(terminal.columns(), ScreenModel::kColumns);
  // Rows and columns count from 1. A terminal of 10 rows can have its top at row 16 at most, since
  // 16 + 10 - 1 = 25.
  if (top < 1 || left < 1 || top + rows - 1 > ScreenModel::kRows ||
      left + columns - 1 > ScreenModel::kColumns) {
    return "the view from row " + std::to_string(top) + ", column " + std::to_string(left) +
           " does not fit the screen";
  }
  std::string wrong;
  int wrongCells = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const char32_t expected = glyphShown(model.cell(top + row - 1, left + column - 1), utf8);
      const char32_t shown = terminal.cellCharacter(row, column);
      if (shown == expected && terminal.cellIsGreyOnBlack(row, column)) continue;
      // Only the first three wrong cells are described, but the count goes on for the total below.
      if (++wrongCells <= 3) {
        wrong += "terminal cell " + std::to_string(row) + "," + std::to_string(column) + " shows U+" +
                 std::to_string(static_cast<unsigned>(shown)) + ", the model U+" +
                 std::to_string(static_cast<unsigned>(expected)) + "\n";
      }
    }
  }
  if (wrongCells > 0) wrong += std::to_string(wrongCells) + " cells wrong\n";
  if (terminal.cursorVisible() != model.cursorVisible()) wrong += "cursor visibility differs\n";
  if (model.cursorVisible()) {
    const int row = model.cursorRow() - top + 1;
    // A model cursor past the last column is expected on the last column: 81 counts as 80.
    const int column = std::min(model.cursorColumn(), ScreenModel::kColumns) - left + 1;
    if (terminal.cursorRow() != row || terminal.cursorColumn() != column) {
      wrong += "cursor at " + std::to_string(terminal.cursorRow()) + "," +
               std::to_string(terminal.cursorColumn()) + ", should be at " + std::to_string(row) +
               "," + std::to_string(column) + "\n";
    }
    const int shape = model.cursorShape() == CursorShape::Underline ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                                                    : VTERM_PROP_CURSORSHAPE_BLOCK;
    if (terminal.cursorShape() != shape) wrong += "cursor shape differs\n";
  }
  return wrong;
}

std::string viewMismatchAtCursor(const VtermScreen& terminal, const ScreenModel& model) {
  // Solves the cursor equation of viewMismatch for the corner: model row 24 shown at terminal row
  // 10 gives top 15. The cursor position then agrees by construction, so a misplaced cursor shows
  // up as wrong cells or a view that does not fit.
  const int top = model.cursorRow() - terminal.cursorRow() + 1;
  const int left = std::min(model.cursorColumn(), ScreenModel::kColumns) - terminal.cursorColumn() + 1;
  return viewMismatch(terminal, model, top, left);
}

ScreenModel modelOf(const std::vector<std::string>& rows, int cursorRow, int cursorColumn,
                    CursorShape shape) {
  ScreenModel model;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      // Through uint8_t, bytes above 127 stay codes 128 to 255 even where char is signed.
      model.setCell(static_cast<int>(row) + 1, static_cast<int>(column) + 1,
                    static_cast<std::uint8_t>(rows[row][column]));
    }
  }
  model.moveCursor(cursorRow, cursorColumn);
  model.showCursor(shape);
  return model;
}

}  // namespace torvanel::testing
