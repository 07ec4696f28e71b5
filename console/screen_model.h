// The text screen as the program sees it: 25 rows of 80 cells of code page
// 437 codes, whatever the size of the terminal that shows it, a cursor whose
// column may stand one past the last (the line is full but not yet ended), a
// scrolling window of rows 1 to 24 (row 25 stays), and the cursor's look. A
// terminal presenter draws it; tests read it.
//
// Nothing can reach outside the 80 x 25 cells: a cell outside the screen
// reads as a blank and takes no write, and the cursor is kept to rows 1 to
// 25, columns 1 to 81. That holds whatever a caller asks for.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace torvanel {

enum class CursorShape : std::uint8_t { Underline, Block };

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWindowBottom = kRows - 1;
  static constexpr std::uint8_t kBlank = ' ';

  ScreenModel();

  static constexpr int rows() { return kRows; }
  static constexpr int columns() { return kColumns; }
  static constexpr int windowBottom() { return kWindowBottom; }
  static constexpr bool holds(int row, int column) {
    return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
  }

  // Cells are 1-based; a blank cell holds 32, and so reads a cell outside.
  std::uint8_t cell(int row, int column) const;
  // Writes the cell when it is on the screen; anything else is dropped.
  void setCell(int row, int column, std::uint8_t code);
  // A row's codes, for tests and presenters (80 characters; blanks outside).
  std::string rowText(int row) const;

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // The cursor goes to the nearest place on the screen: rows 1 to 25,
  // columns 1 to 81.
  void moveCursor(int row, int column);

  // Every cell blank, the cursor at row 1, column 1.
  void clear();
  void blankRow(int row);
  // Rows 1 to 24 move up by one; row 24 becomes blank; row 25 is untouched.
  // The cursor does not move.
  void scrollWindow();
  // How many times the window has scrolled since the model was made; a
  // presenter scrolls the terminal by the difference instead of repainting.
  std::uint64_t scrollCount() const { return scrollCount_; }

  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }
  void showCursor(CursorShape shape);
  void hideCursor() { cursorVisible_ = false; }

  // The bell, asked for since the presenter last looked: however often it
  // was asked for in between, it rings once.
  void ringBell() { bellPending_ = true; }
  bool takeBell();

 private:
  static constexpr std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + column - 1);
  }

  std::array<std::uint8_t, static_cast<std::size_t>(kRows * kColumns)> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::uint64_t scrollCount_ = 0;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::Underline;
  bool bellPending_ = false;
};

}  // namespace torvanel
