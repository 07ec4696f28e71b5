// The text screen as the program sees it: rows x columns cells of code page 437
// codes (normally 25 x 80), a cursor whose column may stand one past the last
// (the line is full but not yet ended), a scrolling window of every row but
// the last, and the cursor's look. A terminal presenter draws it; tests read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvanel {

enum class CursorShape : std::uint8_t { Underline, Block };

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  explicit ScreenModel(int rows = kRows, int columns = kColumns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int windowBottom() const { return rows_ - 1; }

  // Cells are 1-based; a blank cell holds 32.
  std::uint8_t cell(int row, int column) const;
  void setCell(int row, int column, std::uint8_t code);
  // A row's codes, for tests and presenters (columns() characters).
  std::string rowText(int row) const;

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void moveCursor(int row, int column);

  // Every cell blank, the cursor at row 1, column 1.
  void clear();
  void blankRow(int row);
  // Rows 1 to windowBottom() move up by one; the bottom window row becomes
  // blank; the last row is untouched. The cursor does not move.
  void scrollWindow();
  // How many times the window has scrolled since the model was made; a
  // presenter scrolls the terminal by the difference instead of repainting.
  std::uint64_t scrollCount() const { return scrollCount_; }

  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }
  void showCursor(CursorShape shape);
  void hideCursor() { cursorVisible_ = false; }

  // Bells rung since the presenter last took them.
  void ringBell() { ++pendingBells_; }
  int takeBells();

 private:
  int rows_;
  int columns_;
  std::vector<std::uint8_t> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::uint64_t scrollCount_ = 0;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::Underline;
  int pendingBells_ = 0;
};

}  // namespace torvanel
