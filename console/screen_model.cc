/*
 * Keeps the screen in one flat row-by-row array, which 1-based positions reach through index().
 * Cell access and the row operations check holds() first, while moveCursor() clamps instead.
 * Scrolling shifts the array and counts each shift.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <utility>

namespace torvanel {

ScreenModel::ScreenModel() { cells_.fill(kBlank); }

std::uint8_t ScreenModel::cell(int row, int column) const {
  return holds(row, column) ? cells_[index(row, column)] : kBlank;
}

void ScreenModel::setCell(int row, int column, std::uint8_t code) {
  if (holds(row, column)) cells_[index(row, column)] = code;
}

std::string ScreenModel::rowText(int row) const {
  // Column 1 is always on the screen, so this tests the row alone.
  if (!holds(row, 1)) return std::string(kColumns, static_cast<char>(kBlank));
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  return std::string(first, first + kColumns);
}

void ScreenModel::moveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kRows);
  cursorColumn_ = std::clamp(column, 1, kColumns + 1);
}

void ScreenModel::clear() {
  cells_.fill(kBlank);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void ScreenModel::blankRow(int row) {
  if (!holds(row, 1)) return;
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(row, 1));
  std::fill(first, first + kColumns, kBlank);
}

void ScreenModel::scrollWindow() {
  // index(25, 1) is 1920, so cells 80 to 1919 move to 0 to 1839 and row 25 is left out. The ranges
  // overlap, which a forward copy allows because the destination starts before the source.
  const auto windowEnd = cells_.begin() + static_cast<std::ptrdiff_t>(index(kWindowBottom + 1, 1));
  std::copy(cells_.begin() + kColumns, windowEnd, cells_.begin());
  blankRow(kWindowBottom);
  ++scrollCount_;
}

void ScreenModel::showCursor(CursorShape shape) {
  cursorVisible_ = true;
  cursorShape_ = shape;
}

bool ScreenModel::takeBell() { return std::exchange(bellPending_, false); }

}  // namespace torvanel
