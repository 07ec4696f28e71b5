/*
 * Checks what a terminal shows, not just what is sent. The presenter tests compose bytes for a
 * ScreenModel, feed them to a libvterm screen and compare each cell and the cursor with the model;
 * byte limits are checked beside that where small updates matter. The session and keyboard tests
 * run on a pseudo-terminal: the master end plays the terminal and the typist, the slave end is
 * handed to the program. The signal tests fork a child that owns the session, because the signals
 * kill or stop the process, and the parent watches the pty settings, the output and the wait
 * status.
 */
#include "console/terminal_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "console/console.h"
#include "console/cp437.h"
#include "tests/pty_session.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;

// UTF-8 glyphs and DECSCUSR cursor shapes; the members are in the order utf8, linuxConsole.
constexpr TerminalTraits kXterm{true, false};

// ---- Presenter against a real terminal emulator ----

// Presents into a libvterm screen, keeping the bytes of the last present.
class EmulatedTerminal final : public ScreenPresenter {
 public:
  // The presenter gets descriptor -1, so it only composes and the emulator is the only receiver of
  // its bytes. The size given here is the emulator's alone and may be larger than the model's.
  explicit EmulatedTerminal(TerminalTraits traits = kXterm, int rows = 25, int columns = 80)
      : presenter_(-1, traits), screen_(rows, columns) {}
  void present(ScreenModel& model) override {
    // compose() takes the model's bells and works from what it last drew, so each result has to be
    // fed once and in order. Dropping one would leave the emulator behind the presenter's own
    // picture.
    lastBytes_ = presenter_.compose(model);
    screen_.feed(lastBytes_);
  }
  TerminalPresenter& presenter() { return presenter_; }
  VtermScreen& screen() { return screen_; }
  const std::string& lastBytes() const { return lastBytes_; }

 private:
  TerminalPresenter presenter_;
  VtermScreen screen_;
  std::string lastBytes_;
};

// The character a cell must show. Without UTF-8, codes 32 to 126 stand for themselves and the rest
// become '?': 65 gives 'A', while 127 and 200 both give '?'.
char32_t glyphShown(std::uint8_t code, bool utf8) {
  if (utf8) return cp437CodePoint(code);
  return code >= 32 && code <= 126 ? code : U'?';
}

// Every cell in its glyph and colours, and the cursor, as a person sees them.
void expectShows(const VtermScreen& terminal, const ScreenModel& model, bool utf8 = true) {
  int wrongCells = 0;
  for (int row = 1; row <= model.rows(); ++row) {
    for (int column = 1; column <= model.columns(); ++column) {
      const char32_t expected = glyphShown(model.cell(row, column), utf8);
      // The colours count as well as the character: a blank left in another colour by earlier
      // output is a wrong cell.
      const bool right = terminal.cellCharacter(row, column) == expected &&
                         terminal.cellIsGreyOnBlack(row, column);
      // The increment runs for every wrong cell but the message only for the first three, so a
      // badly broken screen gives three details and one total instead of 2000 failures.
      if (!right && ++wrongCells <= 3) {
        ADD_FAILURE() << "cell " << row << "," << column << " shows U+" << std::hex
                      << static_cast<unsigned>(terminal.cellCharacter(row, column)) << ", model U+"
                      << static_cast<unsigned>(expected);
      }
    }
  }
  EXPECT_EQ(wrongCells, 0);
  EXPECT_EQ(terminal.cursorVisible(), model.cursorVisible());
  // Position and shape are compared only for a visible cursor; a hidden one may stand anywhere on
  // the terminal.
  if (model.cursorVisible()) {
    EXPECT_EQ(terminal.cursorRow(), model.cursorRow());
    // The model's cursor can be at column 81 after a full row, and no such column exists on an
    // 80-column terminal: min(81, 80) expects it on 80.
    EXPECT_EQ(terminal.cursorColumn(), std::min(model.cursorColumn(), model.columns()));
    EXPECT_EQ(terminal.cursorShape(), model.cursorShape() == CursorShape::Underline
                                          ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                          : VTERM_PROP_CURSORSHAPE_BLOCK);
  }
}

// Stores cells without wrapping, clipping or moving the model's cursor, so the caller keeps the
// text within the row.
void writeText(ScreenModel& model, int row, int column, std::string_view text) {
  for (char c : text) model.setCell(row, column++, static_cast<std::uint8_t>(c));
}

// Exactly 80 characters. The filler letter depends only on the column, so rows 1 and 2 differ in
// nothing but the digit; that digit is what shows a row scrolled to the wrong place. In row 1 the
// prefix takes 6 characters and the filler starts at 'a' + 6, which is 'g'.
std::string fullRow(int row) {
  std::string text = "row " + std::to_string(row) + " ";
  while (text.size() < 80) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

// The leftovers are bold red and the cursor is far from home, so the blank model matches only if
// the first present resets the colours before it erases.
TEST(TerminalPresenter, FirstPresentClearsWhateverTheTerminalShowed) {
  EmulatedTerminal terminal;
  terminal.screen().feed("\x1b[1;31mleft over\x1b[25;70Hprompt$ ");
  ScreenModel model;
  terminal.present(model);
  expectShows(terminal.screen(), model);
}

TEST(TerminalPresenter, PrintedLinesScrollTheWindowAndKeepTheLastRow) {
  EmulatedTerminal terminal;
  ScreenModel model;
  for (int row = 1; row <= 25; ++row) writeText(model, row, 1, fullRow(row));
  terminal.present(model);
  expectShows(terminal.screen(), model);

  // Three scrolls before a single present: the presenter has to catch up by the difference in
  // scroll count, not by one line.
  for (int i = 0; i < 3; ++i) model.scrollWindow();
  writeText(model, 24, 1, "a new line");
  terminal.present(model);
  expectShows(terminal.screen(), model);
  // Scrolled by the terminal, not drawn again: far less than 24 full rows.
  EXPECT_LT(terminal.lastBytes().size(), 200u);

  // Further than the window is high: the window ends up blank but for the
  // new text, row 25 still kept.
  for (int i = 0; i < 30; ++i) model.scrollWindow();
  // Row 24 held "a new line" at the last present. It has scrolled away since, so the cells left of
  // column 5 must come out blank.
  writeText(model, 24, 5, "after a long scroll");
  terminal.present(model);
  expectShows(terminal.screen(), model);
}

TEST(TerminalPresenter, CursorShapeVisibilityAndPosition) {
  EmulatedTerminal terminal;
  ScreenModel model;
  writeText(model, 5, 1, "Distance   ? ");
  // The prompt is 13 characters long, so column 14 is the cell right behind it.
  model.moveCursor(5, 14);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal.screen(), model);

  model.showCursor(CursorShape::Block);
  terminal.present(model);
  expectShows(terminal.screen(), model);

  model.hideCursor();
  terminal.present(model);
  expectShows(terminal.screen(), model);

  // A full line's cursor (column 81) is shown on the last column.
  model.moveCursor(7, 81);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal.screen(), model);
}

// The second present uses the same model unchanged, so the total stays at 3 only if the first one
// took the bells out of the model.
TEST(TerminalPresenter, EachBellRingsOnce) {
  EmulatedTerminal terminal;
  ScreenModel model;
  model.ringBell();
  model.ringBell();
  model.ringBell();
  terminal.present(model);
  EXPECT_EQ(terminal.screen().bellCount(), 3);
  terminal.present(model);
  EXPECT_EQ(terminal.screen().bellCount(), 3);
}

TEST(TerminalPresenter, EveryCodeShowsItsGlyphAndActsAsNoControl) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
    EmulatedTerminal terminal(TerminalTraits{utf8, false});
    ScreenModel model;
    for (int code = 0; code < 256; ++code) {
      // Codes run 80 to a row: code 0 is at row 1, column 1, and code 255 at row 4, column 16 (255
      // / 80 = 3, 255 % 80 = 15).
      model.setCell(code / 80 + 1, code % 80 + 1, static_cast<std::uint8_t>(code));
    }
    // The same codes again one row further down, after a cursor that sits
    // just behind them: a code acting as a control would move things.
    for (int code = 0; code < 256; ++code) {
      // Reversed order, so each code now has other neighbours: 255 is at row 10, column 1, and 0
      // ends the block at row 13, column 16.
      model.setCell(code / 80 + 10, code % 80 + 1, static_cast<std::uint8_t>(255 - code));
    }
    model.moveCursor(14, 17);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    expectShows(terminal.screen(), model, utf8);
    // Codes 7 and 10 are among the cells. Sent raw, they would ring the bell and feed a line;
    // these two counters catch that even where the cells happen to look right.
    EXPECT_EQ(terminal.screen().bellCount(), 0);
    EXPECT_EQ(terminal.screen().linesScrolledOff(), 0);
  }
}

TEST(TerminalPresenter, WiderTerminalShowsTheScreenInItsTopLeftCorner) {
  // Five rows and twenty columns more than the model has, so there is an area that the presenter
  // must clear but never draw in.
  EmulatedTerminal terminal(kXterm, 30, 100);
  terminal.screen().feed("\x1b[28;90Hold");
  ScreenModel model;
  writeText(model, 3, 75, "edge!");  // columns 75 to 79
  model.setCell(3, 80, '#');
  writeText(model, 4, 1, "next");
  model.moveCursor(3, 80);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal.screen(), model);
  // The terminal's cursor after the right edge is not where it would be on
  // 80 columns: the next cell is placed anew.
  model.setCell(4, 5, '!');
  model.moveCursor(4, 6);
  terminal.present(model);
  expectShows(terminal.screen(), model);
  // Nothing may spill past the model's right edge, and the set-up must have erased the old text
  // outside the model's area too.
  EXPECT_EQ(terminal.screen().cellCharacter(3, 81), U' ');
  EXPECT_EQ(terminal.screen().cellCharacter(28, 90), U' ');
}

TEST(TerminalPresenter, CursorMovesAreShortAndLandRight) {
  const struct {
    // The cursor is presented at the first position, then moved to the second with no cell
    // changed, so the second present holds the move alone. The limit is the length of the shortest
    // form: CSI 11 D is 5 bytes, CSI 25;4 H is 7, CSI 17;60 H is 8.
    int fromRow, fromColumn, toRow, toColumn;
    std::size_t mostBytes;
  } cases[] = {
      {5, 20, 5, 19, 1},   // back one: BS
      {5, 20, 5, 18, 2},   // back two
      {5, 20, 5, 9, 5},    // back eleven: CSI 11 D
      {5, 20, 5, 21, 1},   // forward one: the cell written again
      {5, 20, 5, 27, 4},   // forward seven
      {5, 20, 5, 1, 1},    // column 1: CR
      {5, 20, 6, 1, 2},    // next row: CR LF
      {5, 20, 6, 20, 1},   // straight down: LF
      {23, 4, 24, 4, 1},   // down onto the window's bottom row
      {24, 4, 25, 4, 7},   // off the bottom row: no LF, it would scroll
      {24, 1, 25, 1, 5},
      {25, 9, 1, 1, 3},    // home
      {3, 3, 17, 60, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromRow) + "," + std::to_string(c.fromColumn) + " to " +
                 std::to_string(c.toRow) + "," + std::to_string(c.toColumn));
    EmulatedTerminal terminal;
    ScreenModel model;
    // Rows full of plain ASCII make it possible to step forward by sending the cell under the
    // cursor again, at one byte. They also show up any move that overwrites a cell with something
    // else.
    for (int row = 1; row <= 25; ++row) writeText(model, row, 1, fullRow(row));
    model.moveCursor(c.fromRow, c.fromColumn);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    model.moveCursor(c.toRow, c.toColumn);
    terminal.present(model);
    expectShows(terminal.screen(), model);
    // Hiding the cursor takes 6 bytes by itself, so most of these limits also fail if a bare move
    // hides and shows it.
    EXPECT_LE(terminal.lastBytes().size(), c.mostBytes);
  }
}

TEST(TerminalPresenter, AfterTheRightEdgeTheCursorIsPlacedAnew) {
  // An 80-column terminal keeps the cursor on column 80 after writing
  // there; a wider one moves it on to 81.
  for (int width : {80, 100}) {
    SCOPED_TRACE(width);
    EmulatedTerminal terminal(kXterm, 25, width);
    ScreenModel model;
    // Five characters from column 76 end exactly on column 80, which leaves the terminal's cursor
    // at the edge where the two widths differ.
    writeText(model, 3, 76, "abcde");
    model.moveCursor(3, 80);
    // With the cursor hidden, the terminal's own may stay where drawing left it. The next present
    // then starts from that uncertain column, and a relative move from there would be one off on
    // one of the widths.
    model.hideCursor();
    terminal.present(model);
    model.setCell(3, 78, 'X');
    model.moveCursor(3, 77);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    expectShows(terminal.screen(), model);
  }
}

TEST(TerminalPresenter, SmallerTerminalScrollsItsOwnWindow) {
  EmulatedTerminal terminal(kXterm, 20, 60);
  ScreenModel model(20, 60);
  // The text is cut to 60 because neither helper knows the model's width. The window here is rows
  // 1 to 19, so after two scrolls old row 3 is on row 1, rows 18 and 19 are blank and row 20 has
  // not moved.
  for (int row = 1; row <= 20; ++row) writeText(model, row, 1, fullRow(row).substr(0, 60));
  terminal.present(model);
  model.scrollWindow();
  model.scrollWindow();
  terminal.present(model);
  expectShows(terminal.screen(), model);
}

TEST(TerminalPresenter, LinuxConsoleGetsItsOwnCursorShapes) {
  // Looks at the bytes themselves, without an emulator: the shape sequences of the two kinds of
  // terminal are what is compared.
  TerminalPresenter presenter(-1, TerminalTraits{true, true});
  ScreenModel model;
  model.showCursor(CursorShape::Underline);
  EXPECT_NE(presenter.compose(model).find("\x1b[?2c"), std::string::npos);
  model.showCursor(CursorShape::Block);
  const std::string block = presenter.compose(model);
  EXPECT_NE(block.find("\x1b[?4c"), std::string::npos);
  // Space and q end a DECSCUSR sequence. The model is blank, so no drawn text could contain them
  // by chance.
  EXPECT_EQ(block.find(" q"), std::string::npos);
  EXPECT_NE(presenter.endSequence().find("\x1b[?0c"), std::string::npos);
}

TEST(TerminalPresenter, EndSequenceGivesTheTerminalBack) {
  EmulatedTerminal terminal;
  EXPECT_EQ(terminal.presenter().endSequence(), "");  // nothing drawn, nothing to undo
  ScreenModel model;
  writeText(model, 23, 1, "END");
  model.moveCursor(24, 1);
  model.showCursor(CursorShape::Block);
  terminal.present(model);
  // The last present leaves the cursor hidden, yet the end sequence must show it, and at the
  // model's position, not where drawing stopped.
  model.hideCursor();
  terminal.present(model);
  const std::string end = terminal.presenter().endSequence();
  // The order matters: CSI r homes the cursor, so the position has to follow it. Column 1 is left
  // out, hence 24H.
  EXPECT_EQ(end, "\x1b[0m\x1b[r\x1b[24H\x1b[?25h\x1b[0 q\x1b[?7h");
  terminal.screen().feed(end);
  EXPECT_TRUE(terminal.screen().cursorVisible());
  EXPECT_EQ(terminal.screen().cursorRow(), 24);
  EXPECT_EQ(terminal.screen().cursorColumn(), 1);
  // The whole screen scrolls again, and long lines wrap.
  terminal.screen().feed("\x1b[25;1H\n");
  EXPECT_EQ(terminal.screen().linesScrolledOff(), 1);
  terminal.screen().feed("\x1b[1;1H" + std::string(81, 'x'));
  // The 81st character reaches row 2, column 1 only when autowrap is on again; otherwise it would
  // overwrite column 80.
  EXPECT_EQ(terminal.screen().cellCharacter(2, 1), U'x');
}

TEST(TerminalPresenter, InvalidateDrawsEverythingAgain) {
  EmulatedTerminal terminal;
  ScreenModel model;
  writeText(model, 2, 3, "still here");
  writeText(model, 25, 1, "1       2");
  model.moveCursor(2, 13);
  model.showCursor(CursorShape::Block);
  terminal.present(model);
  // While the program was stopped, the shell wrote over the screen and gave
  // the terminal its own modes back.
  terminal.screen().feed("\x1b[0m\x1b[r\x1b[0 q\x1b[2J\x1b[1;1H$ fg\r\n");
  // The model has not changed since the last present. Without this call the presenter would find
  // no difference and the shell's text would stay.
  terminal.presenter().invalidate();
  terminal.present(model);
  expectShows(terminal.screen(), model);
  terminal.screen().feed("\x1b[24;1H\n");  // the window is rows 1 to 24 again
  EXPECT_EQ(terminal.screen().cellCharacter(25, 1), U'1');
}

// Goes through Console in the order the line editor uses: hide, draw, show, flush. The limit
// leaves room for hiding (6 bytes), the character (1) and showing (6), 13 in all, but not for a
// shape change of 5 more.
TEST(TerminalPresenter, OneTypedCharacterCostsAtMostSixteenBytes) {
  EmulatedTerminal terminal;
  Console console(nullptr, &terminal);
  console.clearScreen();
  console.printText("Distance   ", ItemSeparator::Semicolon);
  console.writeCharacters("? ");
  console.beginEntry();
  std::string text;
  for (CursorShape shape : {CursorShape::Underline, CursorShape::Block}) {
    console.showEntryCursor(text.size(), shape);
    // Flushed before any typing, so that the bytes of the new shape are not counted against the
    // first character.
    console.flush();
    for (char typed : std::string("6.5")) {
      console.hideCursor();
      text += typed;
      // The text has already grown, so both numbers are its length before this key: for the '.'
      // the text is "6." and both are 1. The entry is not emptied between the shapes and ends as
      // "6.56.5".
      console.drawEntry(text, text.size() - 1, text.size() - 1);
      console.showEntryCursor(text.size(), shape);
      console.flush();
      EXPECT_LE(terminal.lastBytes().size(), 16u) << "after " << text;
      expectShows(terminal.screen(), console.screen());
    }
  }
  // A cursor move alone is a byte or two.
  console.showEntryCursor(text.size() - 1, CursorShape::Block);
  console.flush();
  EXPECT_LE(terminal.lastBytes().size(), 3u);
  expectShows(terminal.screen(), console.screen());
}

TEST(TerminalPresenter, ConsoleSessionStaysTrueToTheModel) {
  // The kinds of screens the dialogue draws, one present after each step.
  EmulatedTerminal terminal;
  Console console(nullptr, &terminal);
  // The steps share one console and run in order, each starting from the screen the one before it
  // left. A new step in the middle changes what the later ones are tested on.
  const std::vector<std::function<void()>> steps{
      [&] { console.clearScreen(); },
      [&] {
        // Thirty lines are more than the 24-row window holds, so this single present has to
        // combine scrolling with drawing.
        for (int line = 1; line <= 30; ++line) {
          console.printText("LINE", ItemSeparator::Semicolon);
          console.printNumber(static_cast<float>(line) / 8, ItemSeparator::Comma);
          console.printNumber(-line * 1.5f, ItemSeparator::EndLine);
        }
      },
      [&] { console.toggleKeyLine(); },
      [&] { console.printText(std::string(100, 'W'), ItemSeparator::EndLine); },
      [&] { console.locate(24, 36); console.printText(std::string(13, ' '), ItemSeparator::EndLine); },
      [&] { console.ringBell(); },
      [&] {
        console.printText("Variant", ItemSeparator::Semicolon);
        console.writeCharacters("? ");
        console.beginEntry();
        // An entry of 85 characters is longer than a row, so drawing it, moving its cursor and
        // erasing it all have to work across a row end.
        console.drawEntry(std::string(85, '7'), 0, 0);
        console.showEntryCursor(85, CursorShape::Underline);
      },
      [&] { console.showEntryCursor(79, CursorShape::Block); },
      [&] { console.drawEntry("", 0, 85); console.showEntryCursor(0, CursorShape::Underline); },
      [&] { console.finishEntry(""); console.lineEnd(); },
      [&] { console.writeReport("\r\nDivision by zero in module TORVANEL at address 1F3A:00C4\r\n"); },
      [&] { console.toggleKeyLine(); },
      [&] { console.clearScreen(); console.printText("END", ItemSeparator::EndLine); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i]();
    console.flush();
    expectShows(terminal.screen(), console.screen());
  }
  // Every step is followed by a flush, but only one rings; a bell sent again by a later present
  // would raise the count.
  EXPECT_EQ(terminal.screen().bellCount(), 1);
}

TEST(TerminalPresenter, RandomChangesStayTrueToTheModel) {
  EmulatedTerminal terminal;
  ScreenModel model;
  // A fixed seed makes the same build repeat the same steps, so the step number in a failure
  // message is enough to find the case again.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after very short periods (the lowest one just
    // alternates), so 8 of them are dropped before the remainder is taken.
    return (seed >> 8) % range;
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (std::uint32_t changes = next(40); changes > 0; --changes) {
      const int row = static_cast<int>(next(25)) + 1;
      const int column = static_cast<int>(next(80)) + 1;
      // Mostly letters and blanks, as on a real screen, sometimes any code.
      const std::uint32_t kind = next(10);
      // Of ten kinds, six give a capital letter, three a blank and one any code from 0 to 255,
      // controls included.
      const auto code = static_cast<std::uint8_t>(kind < 6 ? 'A' + next(26) : kind < 9 ? ' ' : next(256));
      model.setCell(row, column, code);
    }
    // Cases 0 to 3 act and the other eight of twelve do nothing, so most presents are cell changes
    // alone. Case 1 scrolls up to 29 times, which goes past the 24 rows of the window.
    switch (next(12)) {
      case 0: model.scrollWindow(); break;
      case 1: for (std::uint32_t n = next(30); n > 0; --n) model.scrollWindow(); break;
      case 2: model.clear(); break;
      case 3: model.blankRow(static_cast<int>(next(25)) + 1); break;
      default: break;
    }
    // The column runs to 81, the model's place for a cursor behind a full row.
    model.moveCursor(static_cast<int>(next(25)) + 1, static_cast<int>(next(81)) + 1);
    if (next(3) == 0) {
      model.hideCursor();
    } else {
      model.showCursor(next(2) == 0 ? CursorShape::Underline : CursorShape::Block);
    }
    terminal.present(model);
    expectShows(terminal.screen(), model);
    // Stops at the first bad step: a wrong cell can stay on the screen and would be reported again
    // by the steps after it.
    if (HasFailure()) return;
  }
}

// ---- Session, raw mode and keyboard on a real pseudo-terminal ----

struct PtyPair {
  // The terminal's end: reading it gives what the program wrote, writing to it is typing. Both
  // descriptors are -1 while not open, and the destructor skips those.
  int master = -1;
  int slave = -1;
  PtyPair(int rows = 25, int columns = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // When openpty fails, both descriptors stay -1, which tests can check through slave. Only the
    // master is made non-blocking, so a test cannot hang in read(), while the program's end
    // behaves as usual.
    if (::openpty(&master, &slave, nullptr, nullptr, &size) == 0) {
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The settings belong to the terminal, not to a descriptor, so this also sees what a session in
  // a child process changed.
  termios settings() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  // Everything the program side has written so far.
  std::string drain() const {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      pollfd readable{master, POLLIN, 0};
      // Output counts as finished after 20 ms of silence. A program that writes later than that
      // needs another call, as the continue test makes in a loop.
      if (::poll(&readable, 1, 20) <= 0) return bytes;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  // ASSERT_EQ needs a function returning void, and a failure leaves only this function: the test
  // that called it goes on.
  void type(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

// Compares field by field, since memcmp over the whole struct would include any padding. The line
// speeds are not compared.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void expectRaw(const termios& t) {
  EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP | IXOFF | IXANY), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // The mask covers the whole character size field and the parity bit, so equality with CS8 means
  // eight bits and no parity at once.
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  // With these two values a read waits for at least one byte and then returns at once, with no
  // timer between bytes.
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// The whole end sequence for a cursor at row 7, column 3 on an xterm-like terminal. Tests that
// compare with it put the model's cursor there; the Linux console would get another shape
// sequence.
constexpr std::string_view kEndAt7x3 = "\x1b[0m\x1b[r\x1b[7;3H\x1b[?25h\x1b[0 q\x1b[?7h";

TEST(TerminalSession, RawModeWhileActiveAndTheTerminalGivenBackAtTheEnd) {
  PtyPair pty;
  ASSERT_GE(pty.slave, 0);
  const termios original = pty.settings();
  // The session's handlers are installed in the test process itself, so the earlier one is noted
  // here to see that end() puts it back.
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    TerminalSession session;
    ASSERT_TRUE(session.beginOn(pty.slave, pty.slave, kXterm));
    expectRaw(pty.settings());
    ASSERT_NE(session.presenter(), nullptr);
    ASSERT_NE(session.keyboard(), nullptr);
    EXPECT_EQ(session.rows(), 25);
    EXPECT_EQ(session.columns(), 80);

    ScreenModel model;
    writeText(model, 6, 1, "drawn");
    model.moveCursor(7, 3);
    session.presenter()->present(model);
    VtermScreen terminal;
    // With output processing off, the pty passes line feeds on unchanged, so the emulator receives
    // exactly the presenter's bytes.
    terminal.feed(pty.drain());
    expectShows(terminal, model);

    session.end();
    EXPECT_TRUE(sameSettings(pty.settings(), original));
    // Compared as a whole, so a second end sequence or any further drawing would fail too.
    EXPECT_EQ(pty.drain(), kEndAt7x3);
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // Twice is harmless, and nothing is drawn after the end.
    session.end();
    // The presenter outlives end(), and a caller may still hold the pointer; a late present must
    // not write over the terminal already given back.
    session.presenter()->present(model);
    EXPECT_EQ(pty.drain(), "");
  }
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

TEST(TerminalSession, DestructorGivesTheTerminalBack) {
  PtyPair pty;
  const termios original = pty.settings();
  {
    TerminalSession session;
    // Keyboard only: there is no presenter, but the terminal must be in raw mode all the same.
    ASSERT_TRUE(session.beginOn(pty.slave, -1, kXterm));
    EXPECT_EQ(session.presenter(), nullptr);
    expectRaw(pty.settings());
  }
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

TEST(TerminalSession, SizeIsTheTerminalsUpToTwentyFiveByEighty) {
  const struct {
    // Rows and columns are capped separately: 24 x 100 becomes 24 x 80, not the full 25 x 80.
    int rows, columns, expectedRows, expectedColumns;
  } cases[] = {{25, 80, 25, 80}, {50, 132, 25, 80}, {20, 60, 20, 60}, {24, 100, 24, 80}};
  for (const auto& c : cases) {
    PtyPair pty(c.rows, c.columns);
    // Declared after the pty, so it is destroyed first, while the slave is still open to take the
    // settings back. It also ends within each round, since only one session may be active at a
    // time.
    TerminalSession session;
    ASSERT_TRUE(session.beginOn(-1, pty.slave, kXterm));
    EXPECT_EQ(session.rows(), c.expectedRows);
    EXPECT_EQ(session.columns(), c.expectedColumns);
    EXPECT_EQ(session.keyboard(), nullptr);
  }
}

TEST(TerminalSession, FailsWhenSettingsCannotBeReadAndChangesNothing) {
  PtyPair pty;
  const termios original = pty.settings();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  TerminalSession session;
  // A pipe has no terminal settings, so the screen side fails while the keyboard side is a good
  // terminal. The settings of that one must come out unchanged, whichever of the two is tried
  // first.
  EXPECT_FALSE(session.beginOn(pty.slave, pipeFds[1], kXterm));
  EXPECT_TRUE(sameSettings(pty.settings(), original));
  EXPECT_EQ(session.presenter(), nullptr);
  EXPECT_EQ(session.keyboard(), nullptr);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// A keyboard on a pty in raw mode; the master types.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.slave, 0);
    // Raw mode comes before any typing: in canonical mode the bytes would be held until a line
    // end, and 0x03 would become a signal instead of a key.
    ASSERT_TRUE(raw_.enter());
  }
  PtyPair pty_;
  // The order of the members matters: raw_ uses pty_'s slave when built, and is destroyed before
  // pty_ closes it.
  RawModeGuard raw_{pty_.slave};
  TerminalKeyboard keyboard_{pty_.slave, true};
};

TEST_F(KeyboardOnPty, ReadsKeysAsTheTerminalSendsThem) {
  // In turn: a digit, Ctrl+Left as xterm sends it, Ctrl+C, e with an acute accent in UTF-8, and
  // DEL. The accented letter must arrive as its code page 437 code, 0x82.
  pty_.type("7\x1b[1;5D\x03\xc3\xa9\x7f");
  EXPECT_EQ(keyboard_.readKey(), characterKey('7'));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::WordLeft));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::Break));
  EXPECT_EQ(keyboard_.readKey(), characterKey(0x82));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::Backspace));
}

TEST_F(KeyboardOnPty, LoneEscComesAfterTheShortWait) {
  pty_.type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::EraseLine));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Allows 5 ms less than the wait of 40, so 35 ms passes. The upper limit is wide so that a busy
  // machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(TerminalKeyboard::kEscapeWaitMs - 5));
  EXPECT_LT(waited, 1s);
}

TEST_F(KeyboardOnPty, TypedAheadKeysAreWaitingUntilDiscarded) {
  EXPECT_FALSE(keyboard_.keyWaiting());
  pty_.type("abc\x1b[A");
  ::usleep(20000);
  EXPECT_TRUE(keyboard_.keyWaiting());
  EXPECT_EQ(keyboard_.readKey(), characterKey('a'));  // the rest is decoded, held
  // These bytes are still in the terminal's queue while b, c and the arrow key are already in the
  // decoder, so the discard below has to empty both places.
  pty_.type("more");
  ::usleep(20000);
  keyboard_.discardTypedAhead();
  EXPECT_FALSE(keyboard_.keyWaiting());
  pty_.type("z");
  EXPECT_EQ(keyboard_.readKey(), characterKey('z'));
}

TEST_F(KeyboardOnPty, WaitForAnyKeyTakesOneKey) {
  pty_.type("xy");
  keyboard_.waitForAnyKey();
  EXPECT_EQ(keyboard_.readKey(), characterKey('y'));
}

TEST_F(KeyboardOnPty, TerminalGoneEndsTheInputAfterWhatCameBefore) {
  // An Esc already read but still waiting for its wait when the terminal
  // hangs up is still the Esc key.
  pty_.type("\x1b");
  ::usleep(20000);
  // Besides checking, this call reads the ESC out of the terminal into the decoder before the
  // master closes, so the key no longer depends on what the hangup does to unread input.
  ASSERT_TRUE(keyboard_.keyWaiting());
  ::close(pty_.master);
  // Marks the descriptor as closed, or the destructor would close the same number again.
  pty_.master = -1;
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::EraseLine));
  EXPECT_EQ(keyboard_.readKey(), std::nullopt);
  EXPECT_FALSE(keyboard_.keyWaiting());
  keyboard_.waitForAnyKey();  // returns at once
  // The end is lasting: every later call gives nullopt again instead of waiting.
  EXPECT_EQ(keyboard_.readKey(), std::nullopt);
}

// ---- Signals, in a child process that owns a session ----

// Runs `body` in a child with a session on the pty; the child writes one
// byte to the returned pipe once its screen is drawn, then runs until told.
class ChildWithSession {
 public:
  // Forks. The parent returns once the child has drawn, or after 5 s; the child never returns from
  // here but runs afterDrawing and leaves by _exit. That skips destructors, so a callback that
  // wants the terminal back has to call end() itself. If pipe or fork fails, ready() stays false.
  ChildWithSession(const PtyPair& pty, std::function<void(TerminalSession&)> afterDrawing) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      // SIGQUIT would otherwise leave a core file behind wherever the limit allows one.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setpgid(0, 0);  // a job of its own, as under a shell
      TerminalSession session;
      if (!session.beginOn(pty.slave, pty.slave, kXterm)) ::_exit(2);
      ScreenModel model;
      writeText(model, 6, 1, "ALIVE");
      model.moveCursor(7, 3);
      model.showCursor(CursorShape::Block);
      session.presenter()->present(model);
      // Written after the present, so a parent that has read this byte finds the whole drawing in
      // the pty.
      if (::write(ready[1], "r", 1) != 1) ::_exit(3);
      afterDrawing(session);
      ::_exit(0);
    }
    ::close(ready[1]);
    pollfd readable{ready[0], POLLIN, 0};
    char byte = 0;
    // The parent has closed its own write end, so a child that dies early gives end of file: poll
    // reports it, read returns 0 and ready_ is false without the full wait.
    ready_ = ::poll(&readable, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  // SIGKILL also ends a child that is stopped. After reaping, the process number may belong to
  // another process, so it is not signalled then.
  ~ChildWithSession() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // The wait status once the child stops or ends (within 5 s).
  std::optional<int> waitForChange(bool stops) {
    for (int tries = 0; tries < 500; ++tries) {
      int status = 0;
      // WNOHANG gives 0 while nothing has changed, and the loop tries 500 times at 10 ms. Without
      // WUNTRACED a stop would go unnoticed.
      const pid_t done = ::waitpid(pid_, &status, WNOHANG | (stops ? WUNTRACED : 0));
      if (done == pid_) {
        // A stopped child still exists and must be waited for again; only an exit or a death by
        // signal frees its process number.
        reaped_ = !WIFSTOPPED(status);
        return status;
      }
      ::usleep(10000);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  bool reaped_ = false;
};

TEST(TerminalSessionSignals, EndingSignalGivesTheTerminalBackThenKills) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    PtyPair pty;
    const termios original = pty.settings();
    ChildWithSession child(pty, [](TerminalSession&) {
      for (;;) ::pause();
    });
    ASSERT_TRUE(child.ready());
    // Throws away the first drawing, so that the last comparison sees only what the signal handler
    // wrote.
    pty.drain();
    ::kill(child.pid(), sig);
    const auto status = child.waitForChange(false);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    // The child must die of the signal itself, not exit with a code, since that is how a shell or
    // parent learns why it ended.
    EXPECT_EQ(WTERMSIG(*status), sig);
    EXPECT_TRUE(sameSettings(pty.settings(), original));
    EXPECT_EQ(pty.drain(), kEndAt7x3);
  }
}

TEST(TerminalSessionSignals, StopGivesTheTerminalBackAndContinueRepaints) {
  PtyPair pty;
  const termios original = pty.settings();
  ChildWithSession child(pty, [](TerminalSession& session) {
    // Waits for keys as the line editor does; 'q' ends the run.
    while (auto key = session.keyboard()->readKey()) {
      if (*key == characterKey('q')) break;
    }
    // Needed here because the child then leaves by _exit and the session's destructor does not
    // run.
    session.end();
  });
  ASSERT_TRUE(child.ready());
  VtermScreen terminal;
  terminal.feed(pty.drain());

  ::kill(child.pid(), SIGTSTP);
  const auto stopped = child.waitForChange(true);
  ASSERT_TRUE(stopped.has_value());
  ASSERT_TRUE(WIFSTOPPED(*stopped));
  EXPECT_TRUE(sameSettings(pty.settings(), original));
  const std::string givenBack = pty.drain();
  EXPECT_EQ(givenBack, kEndAt7x3);
  terminal.feed(givenBack);
  // Plays the shell on the emulator alone: it clears the screen and writes over it, so the old
  // picture can come back only by a full repaint.
  terminal.feed("\x1b[2J\x1b[1;1H$ jobs\r\n[1]+ Stopped\r\n");

  ::kill(child.pid(), SIGCONT);
  std::string repainted;
  // The child repaints at a time of its own, so draining is repeated until the text appears. Each
  // try waits at least 20 ms for silence, and 100 tries keep a child that never repaints from
  // hanging the test.
  for (int tries = 0; tries < 100 && repainted.find("ALIVE") == std::string::npos; ++tries) {
    repainted += pty.drain();
  }
  terminal.feed(repainted);
  expectRaw(pty.settings());
  EXPECT_TRUE(terminal.showsText("ALIVE", 6));
  EXPECT_FALSE(terminal.showsText("Stopped"));
  // The cursor is back, in its place and shape (the stop gave the user's
  // shape back).
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(terminal.cursorRow(), 7);
  EXPECT_EQ(terminal.cursorColumn(), 3);

  // Shows that the keyboard still works after the continue, and lets the child end normally with
  // code 0.
  pty.type("q");
  const auto exited = child.waitForChange(false);
  ASSERT_TRUE(exited.has_value());
  ASSERT_TRUE(WIFEXITED(*exited));
  EXPECT_EQ(WEXITSTATUS(*exited), 0);
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

}  // namespace
}  // namespace torvanel
