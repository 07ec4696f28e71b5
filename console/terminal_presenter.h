// The bytes that show the 80 x 25 screen model on a terminal, composed here
// and written by the caller.
//
// Control sequences this program sends to a terminal (ECMA-48 / xterm, the
// same in xterm, VTE, Konsole, tmux, screen and the Linux console):
//
//   CSI 0;37;40 m     light grey on black, set before erasing so the erase
//                     fills with black
//   CSI H CSI 2 J     home and clear the whole screen
//   CSI 1;n r         scrolling region rows 1 to n (the rows that show the
//                     screen's window); CSI r, none. Each is followed by
//                     CSI H: not every terminal homes the cursor for them
//   CSI ? 7 l         autowrap off: the program's own column-81 rule ends lines
//   CSI ? 25 l / h    hide / show the cursor
//   CSI r ; c H       cursor position (CSI r H, CSI H when column or both are 1)
//   CSI n C / CSI n D cursor forward / back on the same row
//   CSI n G           cursor to column n of the same row
//   CSI n A / CSI n B cursor up / down in the same column
//   CSI 2 J           erase the whole terminal (only where the view is all of it)
//   CSI K             erase to the end of the row (where that is the view's end)
//   CSI n X           erase n cells from the cursor (ECH); none of the three
//                     erases moves the cursor
//   CR, BS, LF        column 1, back one column, down one row (LF on the
//                     region's bottom row scrolls the region)
//   CSI 4 SP q        underline cursor, for overwrite (DECSCUSR)
//   CSI 2 SP q        block cursor, for insert
//   CSI ? 2 c / 4 c   the same two shapes on the Linux console (underline and
//                     lower half), which has no DECSCUSR
//   BEL               the bell
// and, giving the terminal back at the end or on a signal:
//   CSI 0 m, CSI r, CSI r ; c H to the program's cursor, CSI ? 25 h,
//   CSI 0 SP q (CSI ? 0 c on the Linux console), CSI ? 7 h.
// Screen cells are sent as their code page 437 glyphs in UTF-8, or as ASCII
// with '?' for every other code when the locale is not UTF-8: no code that a
// cell holds, typed or not, reaches the terminal as a control.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "console/terminal_view.h"

namespace torvanel {

// What the terminal understands, taken from the platform at start.
struct TerminalTraits {
  bool utf8 = true;           // the locale's character set is UTF-8
  bool linuxConsole = false;  // TERM=linux: cursor shape with CSI ? N c
};

// The first compose sets the terminal up (colours, clear, scrolling region,
// autowrap off, cursor hidden); each later one sends only the change from
// what the terminal shows, in the fewest bytes it finds: the window scrolled
// by line feeds as often as the model scrolled, the changed cells (blanks
// erased where that is shorter), the bell, then the cursor in its shape.
// The cursor is hidden while cells are drawn, except for a change that only
// writes cells where the shown cursor stands and leaves it where it is to be
// shown (a typed character). The terminal shows the part of the model that
// its size has room for (TerminalView).
class TerminalPresenter {
 public:
  explicit TerminalPresenter(TerminalTraits traits, int rows = ScreenModel::kRows,
                             int columns = ScreenModel::kColumns);

  // The bytes that bring the terminal up to date with the model. Takes the bell.
  std::string compose(ScreenModel& screen);

  // The terminal now has this size, and nothing it shows can be trusted (a
  // resize resets the scrolling region, and some terminals reflow or clear
  // their cells): the next compose sets it up again and draws the whole view.
  void resize(int rows, int columns);
  // The terminal's content is unknown (it was given back for a while): the
  // same, at the same size.
  void invalidate();
  // The whole view drawn again at once, the set-up included, from the model
  // as last composed. Empty when nothing was drawn yet.
  std::string redraw();

  // The bytes that give the terminal back: default colours, no scrolling
  // region, the cursor at the program's cursor and shown in the user's
  // shape, autowrap on. Empty when nothing was ever drawn.
  std::string endSequence() const;
  // The longest endSequence: a signal handler keeps it in a fixed buffer.
  static constexpr std::size_t kEndSequenceMaxSize = 40;

  const TerminalView& view() const { return view_; }

 private:
  struct Position {
    int row = 0;  // 0: not known; terminal rows and columns
    int column = 0;
    bool operator==(const Position&) const = default;
  };
  enum class Content : std::uint8_t {
    Unknown,   // nothing drawn yet: cleared at the first compose
    Untrusted, // drawn once, then lost: every cell of the view drawn again
    Shown,     // `shown_` holds what the terminal shows
  };
  // A terminal cell not known to show anything.
  static constexpr int kUnknownCell = -1;

  // What drawing changes, for terminal rows `firstRow` on: their shown cells
  // and the cursor, as they were; to try two ways of drawing and keep the
  // shorter.
  struct DrawState {
    Position at;
    bool cursorOn;
    int firstRow;
    std::vector<int> cells;
  };

  std::string composeScreen(const ScreenModel& target, bool bell);
  std::string composeChange(const ScreenModel& target, bool bell);
  void drawCells(std::string& out, const ScreenModel& target);
  void drawRowCells(std::string& out, const ScreenModel& target, int terminalRow, int lastColumn);
  void eraseRowFrom(std::string& out, int terminalRow, int column);
  DrawState saveRows(int firstRow, int lastRow) const;
  void restoreRows(const DrawState& state);
  // The model's code for a terminal cell of the view.
  std::uint8_t wanted(const ScreenModel& target, int terminalRow, int column) const;
  void setUp(std::string& out);
  void setRegion(std::string& out);
  void scrollWindow(std::string& out, std::uint64_t scrollCount);
  void drawRow(std::string& out, const ScreenModel& target, int terminalRow);
  void placeCursor(std::string& out, const ScreenModel& target);
  Position cursorOnTerminal(const ScreenModel& target) const;
  void hideForDrawing(std::string& out);
  void moveTo(std::string& out, int row, int column);
  void appendGlyph(std::string& out, std::uint8_t code) const;
  std::size_t glyphSize(std::uint8_t code) const;
  int& shownCell(int row, int column);

  TerminalTraits traits_;
  TerminalView view_;
  Content content_ = Content::Unknown;
  ScreenModel model_;          // the model as last composed (its bell taken)
  std::vector<int> shown_;     // what the view's cells show, kUnknownCell if not known
  int shownTop_ = 1;           // the view's top row when `shown_` was drawn
  std::uint64_t shownScroll_ = 0;  // the model's scroll count `shown_` stands for
  int region_ = -1;            // the scrolling region's bottom row sent (0: none, -1: unknown)
  Position at_;                // where the terminal's cursor stands
  bool cursorOn_ = false;      // the terminal's cursor is visible
  std::optional<CursorShape> shapeOn_;  // nullopt: the user's own shape
};

}  // namespace torvanel
