#include "console/screen_model.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace torvanel {

namespace {
constexpr std::uint8_t kBlank = ' ';
}

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows * columns), kBlank) {
  assert(rows >= 2 && columns >= 1);
}

std::uint8_t ScreenModel::cell(int row, int column) const {
  assert(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
  return cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)];
}

void ScreenModel::setCell(int row, int column, std::uint8_t code) {
  assert(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
  cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)] = code;
}

std::string ScreenModel::rowText(int row) const {
  assert(row >= 1 && row <= rows_);
  const auto first = cells_.begin() + (row - 1) * columns_;
  return std::string(first, first + columns_);
}

void ScreenModel::moveCursor(int row, int column) {
  assert(row >= 1 && row <= rows_ && column >= 1 && column <= columns_ + 1);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void ScreenModel::blankRow(int row) {
  const auto first = cells_.begin() + (row - 1) * columns_;
  std::fill(first, first + columns_, kBlank);
}

void ScreenModel::scrollWindow() {
  const auto windowEnd = cells_.begin() + windowBottom() * columns_;
  std::copy(cells_.begin() + columns_, windowEnd, cells_.begin());
  blankRow(windowBottom());
  ++scrollCount_;
}

void ScreenModel::showCursor(CursorShape shape) {
  cursorVisible_ = true;
  cursorShape_ = shape;
}

int ScreenModel::takeBells() {
  return std::exchange(pendingBells_, 0);
}

}  // namespace torvanel
