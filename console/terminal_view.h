// Which part of the 80 x 25 screen a terminal shows. A terminal of at least
// 80 x 25 shows the whole screen in its top-left corner (what lies beyond is
// left alone). A smaller one shows as many rows and columns as it has: the
// part that holds the cursor. Its rows move by as few whole rows as it takes
// when the cursor leaves them; its first column is the leftmost that holds
// the cursor, so that a line that fits the terminal is seen from its start
// (a prompt, once the view had moved right for a longer line before it).
// Positions are 1-based on both sides.
#pragma once

namespace torvanel {

class TerminalView {
 public:
  // A terminal of `rows` x `columns`; a size that is not known (0 or less)
  // is taken as 25 x 80. The view keeps its place as far as it fits.
  void resize(int rows, int columns);

  int terminalRows() const { return terminalRows_; }
  int terminalColumns() const { return terminalColumns_; }
  // How much of the screen is shown.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The screen's cell shown in the terminal's top-left corner.
  int top() const { return top_; }
  int left() const { return left_; }

  // Moves the view so that it holds the screen's cell: the rows as little
  // as it takes, the columns to the leftmost that hold it.
  void follow(int row, int column);

  int terminalRow(int row) const { return row - top_ + 1; }
  int terminalColumn(int column) const { return column - left_ + 1; }

  // The terminal rows that scroll with the screen's window (rows 1 to 24)
  // are 1 to windowBottom(); 0 when fewer than two of them are shown, and
  // the terminal then scrolls nothing.
  int windowBottom() const;

 private:
  int terminalRows_ = 25;
  int terminalColumns_ = 80;
  int rows_ = 25;
  int columns_ = 80;
  int top_ = 1;
  int left_ = 1;
};

}  // namespace torvanel
