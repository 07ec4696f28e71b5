#include "console/terminal_view.h"

#include <algorithm>

#include "console/screen_model.h"

namespace torvanel {

namespace {

// The first shown of `shown` places out of `total` that holds `place`,
// moved from `first` as little as it takes.
int followedStart(int first, int shown, int total, int place) {
  if (place < first) first = place;
  if (place > first + shown - 1) first = place - shown + 1;
  return std::clamp(first, 1, total - shown + 1);
}

}  // namespace

void TerminalView::resize(int rows, int columns) {
  const bool known = rows > 0 && columns > 0;
  terminalRows_ = known ? rows : ScreenModel::kRows;
  terminalColumns_ = known ? columns : ScreenModel::kColumns;
  rows_ = std::min(terminalRows_, ScreenModel::kRows);
  columns_ = std::min(terminalColumns_, ScreenModel::kColumns);
  top_ = std::clamp(top_, 1, ScreenModel::kRows - rows_ + 1);
  left_ = std::clamp(left_, 1, ScreenModel::kColumns - columns_ + 1);
}

void TerminalView::follow(int row, int column) {
  top_ = followedStart(top_, rows_, ScreenModel::kRows, row);
  // Column 1 whenever the cursor's column fits from there: a view that
  // stayed right of a long line would show a shorter line after it cut.
  left_ = followedStart(1, columns_, ScreenModel::kColumns, column);
}

int TerminalView::windowBottom() const {
  const int shownWindowRows = std::min(ScreenModel::kWindowBottom, top_ + rows_ - 1) - top_ + 1;
  return shownWindowRows >= 2 ? shownWindowRows : 0;
}

}  // namespace torvanel
