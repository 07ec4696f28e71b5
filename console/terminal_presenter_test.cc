#include "console/terminal_presenter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/pty_session.h"
#include "tests/terminal_image.h"

namespace torvanel {
namespace {

constexpr TerminalTraits kXterm{true, false};

// Presents into a libvterm screen of the given size, keeping the bytes of
// the last present.
class EmulatedTerminal final : public ScreenPresenter {
 public:
  explicit EmulatedTerminal(TerminalTraits traits = kXterm, int rows = 25, int columns = 80)
      : presenter_(traits, rows, columns), screen_(rows, columns), utf8_(traits.utf8) {}
  void present(ScreenModel& model) override {
    lastBytes_ = presenter_.compose(model);
    screen_.feed(lastBytes_);
  }
  // The window resized: the terminal takes the size and, as real ones may,
  // garbles what it showed; the presenter hears of it and draws again.
  void resize(int rows, int columns) {
    screen_.resize(rows, columns);
    screen_.feed("\x1b[r\x1b[1;1Hgarbled by the resize\x1b[0;1;31m");
    presenter_.resize(rows, columns);
    lastBytes_ = presenter_.redraw();
    screen_.feed(lastBytes_);
  }
  TerminalPresenter& presenter() { return presenter_; }
  VtermScreen& screen() { return screen_; }
  const std::string& lastBytes() const { return lastBytes_; }
  // What differs between the terminal and the view of `model` ("" if nothing).
  std::string mismatch(const ScreenModel& model) const {
    return testing::viewMismatch(screen_, model, presenter_.view().top(), presenter_.view().left(),
                                 utf8_);
  }

 private:
  TerminalPresenter presenter_;
  VtermScreen screen_;
  bool utf8_;
  std::string lastBytes_;
};

void expectShows(const EmulatedTerminal& terminal, const ScreenModel& model) {
  EXPECT_EQ(terminal.mismatch(model), "");
}

void writeText(ScreenModel& model, int row, int column, std::string_view text) {
  for (char c : text) model.setCell(row, column++, static_cast<std::uint8_t>(c));
}

std::string fullRow(int row) {
  std::string text = "row " + std::to_string(row) + " ";
  while (text.size() < 80) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

TEST(TerminalPresenter, FirstPresentClearsWhateverTheTerminalShowed) {
  EmulatedTerminal terminal;
  terminal.screen().feed("\x1b[1;31mleft over\x1b[25;70Hprompt$ ");
  ScreenModel model;
  terminal.present(model);
  expectShows(terminal, model);
}

TEST(TerminalPresenter, PrintedLinesScrollTheWindowAndKeepTheLastRow) {
  EmulatedTerminal terminal;
  ScreenModel model;
  for (int row = 1; row <= 25; ++row) writeText(model, row, 1, fullRow(row));
  terminal.present(model);
  expectShows(terminal, model);

  for (int i = 0; i < 3; ++i) model.scrollWindow();
  writeText(model, 24, 1, "a new line");
  terminal.present(model);
  expectShows(terminal, model);
  // Scrolled by the terminal, not drawn again: far less than 24 full rows.
  EXPECT_LT(terminal.lastBytes().size(), 200u);

  // Further than the window is high: the window ends up blank but for the
  // new text, row 25 still kept.
  for (int i = 0; i < 30; ++i) model.scrollWindow();
  writeText(model, 24, 5, "after a long scroll");
  terminal.present(model);
  expectShows(terminal, model);
}

TEST(TerminalPresenter, CursorShapeVisibilityAndPosition) {
  EmulatedTerminal terminal;
  ScreenModel model;
  writeText(model, 5, 1, "Distance   ? ");
  model.moveCursor(5, 14);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal, model);

  model.showCursor(CursorShape::Block);
  terminal.present(model);
  expectShows(terminal, model);

  model.hideCursor();
  terminal.present(model);
  expectShows(terminal, model);

  // A full line's cursor (column 81) is shown on the last column.
  model.moveCursor(7, 81);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal, model);
}

// However many bells a burst of output asked for, the terminal rings once.
TEST(TerminalPresenter, BellsOfOneBurstRingOnce) {
  EmulatedTerminal terminal;
  ScreenModel model;
  for (int refusal = 0; refusal < 100000; ++refusal) model.ringBell();
  terminal.present(model);
  EXPECT_EQ(terminal.screen().bellCount(), 1);
  terminal.present(model);
  EXPECT_EQ(terminal.screen().bellCount(), 1);
  model.ringBell();
  terminal.present(model);
  EXPECT_EQ(terminal.screen().bellCount(), 2);
}

TEST(TerminalPresenter, EveryCodeShowsItsGlyphAndActsAsNoControl) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
    EmulatedTerminal terminal(TerminalTraits{utf8, false});
    ScreenModel model;
    for (int code = 0; code < 256; ++code) {
      model.setCell(code / 80 + 1, code % 80 + 1, static_cast<std::uint8_t>(code));
    }
    // The same codes again one row further down, after a cursor that sits
    // just behind them: a code acting as a control would move things.
    for (int code = 0; code < 256; ++code) {
      model.setCell(code / 80 + 10, code % 80 + 1, static_cast<std::uint8_t>(255 - code));
    }
    model.moveCursor(14, 17);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    expectShows(terminal, model);
    EXPECT_EQ(terminal.screen().bellCount(), 0);
    EXPECT_EQ(terminal.screen().linesScrolledOff(), 0);
  }
}

TEST(TerminalPresenter, WiderTerminalShowsTheScreenInItsTopLeftCorner) {
  EmulatedTerminal terminal(kXterm, 30, 100);
  terminal.screen().feed("\x1b[28;90Hold");
  ScreenModel model;
  writeText(model, 3, 75, "edge!");  // columns 75 to 79
  model.setCell(3, 80, '#');
  writeText(model, 4, 1, "next");
  model.moveCursor(3, 80);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  expectShows(terminal, model);
  // The terminal's cursor after the right edge is not where it would be on
  // 80 columns: the next cell is placed anew.
  model.setCell(4, 5, '!');
  model.moveCursor(4, 6);
  terminal.present(model);
  expectShows(terminal, model);
  EXPECT_EQ(terminal.screen().cellCharacter(3, 81), U' ');
  EXPECT_EQ(terminal.screen().cellCharacter(28, 90), U' ');
}

TEST(TerminalPresenter, CursorMovesAreShortAndLandRight) {
  const struct {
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
      {25, 5, 20, 5, 4},   // up into it
      {25, 9, 1, 1, 3},    // home
      {3, 3, 17, 60, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromRow) + "," + std::to_string(c.fromColumn) + " to " +
                 std::to_string(c.toRow) + "," + std::to_string(c.toColumn));
    EmulatedTerminal terminal;
    ScreenModel model;
    for (int row = 1; row <= 25; ++row) writeText(model, row, 1, fullRow(row));
    model.moveCursor(c.fromRow, c.fromColumn);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    model.moveCursor(c.toRow, c.toColumn);
    terminal.present(model);
    expectShows(terminal, model);
    EXPECT_LE(terminal.lastBytes().size(), c.mostBytes);
  }
}

// Real terminals stop a move down (CSI n B) or a line feed at the bottom of
// the scrolling region when the cursor starts inside it; libvterm does not,
// so the bytes themselves are looked at.
TEST(TerminalPresenter, NoMoveDownOutOfTheScrollingRegion) {
  EmulatedTerminal terminal;
  ScreenModel model;
  model.moveCursor(20, 5);
  model.showCursor(CursorShape::Underline);
  terminal.present(model);
  model.moveCursor(25, 5);
  terminal.present(model);
  expectShows(terminal, model);
  EXPECT_EQ(terminal.lastBytes().find('B'), std::string::npos) << terminal.lastBytes();
  EXPECT_EQ(terminal.lastBytes().find('\n'), std::string::npos) << terminal.lastBytes();
}

TEST(TerminalPresenter, AfterTheRightEdgeTheCursorIsPlacedAnew) {
  // An 80-column terminal keeps the cursor on column 80 after writing
  // there; a wider one moves it on to 81.
  for (int width : {80, 100}) {
    SCOPED_TRACE(width);
    EmulatedTerminal terminal(kXterm, 25, width);
    ScreenModel model;
    writeText(model, 3, 76, "abcde");
    model.moveCursor(3, 80);
    model.hideCursor();
    terminal.present(model);
    model.setCell(3, 78, 'X');
    model.moveCursor(3, 77);
    model.showCursor(CursorShape::Underline);
    terminal.present(model);
    expectShows(terminal, model);
  }
}

TEST(TerminalPresenter, LinuxConsoleGetsItsOwnCursorShapes) {
  TerminalPresenter presenter(TerminalTraits{true, true});
  ScreenModel model;
  model.showCursor(CursorShape::Underline);
  EXPECT_NE(presenter.compose(model).find("\x1b[?2c"), std::string::npos);
  model.showCursor(CursorShape::Block);
  const std::string block = presenter.compose(model);
  EXPECT_NE(block.find("\x1b[?4c"), std::string::npos);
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
  model.hideCursor();
  terminal.present(model);
  const std::string end = terminal.presenter().endSequence();
  EXPECT_EQ(end, "\x1b[0m\x1b[r\x1b[24H\x1b[?25h\x1b[0 q\x1b[?7h");
  terminal.screen().feed(end);
  EXPECT_TRUE(terminal.screen().cursorVisible());
  EXPECT_EQ(terminal.screen().cursorRow(), 24);
  EXPECT_EQ(terminal.screen().cursorColumn(), 1);
  // The whole screen scrolls again, and long lines wrap.
  terminal.screen().feed("\x1b[25;1H\n");
  EXPECT_EQ(terminal.screen().linesScrolledOff(), 1);
  terminal.screen().feed("\x1b[1;1H" + std::string(81, 'x'));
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
  terminal.presenter().invalidate();
  terminal.present(model);
  expectShows(terminal, model);
  terminal.screen().feed("\x1b[24;1H\n");  // the window is rows 1 to 24 again
  EXPECT_EQ(terminal.screen().cellCharacter(25, 1), U'1');
}

// Not every terminal homes the cursor on a new scrolling region (tmux,
// GNU screen and xterm ignore one of a single row and leave the cursor
// where it was), so each region set is followed by a cursor position, at
// the first present and after every resize, to any height.
TEST(TerminalPresenter, EveryScrollingRegionIsFollowedByACursorPosition) {
  ScreenModel model;
  writeText(model, 23, 10, "DO YOU WANT A PRINTED ANSWER?");
  model.moveCursor(23, 63);
  model.showCursor(CursorShape::Underline);
  TerminalPresenter presenter(kXterm);
  // The end of a control sequence `CSI [0-9;]* final` that starts at `at`,
  // or npos when none does.
  const auto sequenceEnd = [](const std::string& bytes, std::size_t at, char final) {
    if (bytes.compare(at, 2, "\x1b[") != 0) return std::string::npos;
    std::size_t end = at + 2;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
    return end < bytes.size() && bytes[end] == final ? end + 1 : std::string::npos;
  };
  const auto expectPositioned = [&](const std::string& bytes, const std::string& when) {
    int regions = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const std::size_t end = sequenceEnd(bytes, at, 'r');
      if (end == std::string::npos) continue;
      ++regions;
      EXPECT_NE(sequenceEnd(bytes, end, 'H'), std::string::npos)
          << when << ": a region without a cursor position after it";
    }
    EXPECT_GE(regions, 1) << when << ": no region set";
  };
  expectPositioned(presenter.compose(model), "the first present");
  for (const auto& [rows, columns] : {std::pair{1, 80}, {3, 80}, {2, 40}, {25, 80}, {12, 40}, {1, 1}}) {
    presenter.resize(rows, columns);
    expectPositioned(presenter.compose(model), std::to_string(rows) + "x" + std::to_string(columns));
  }
}

TEST(TerminalPresenter, OneTypedCharacterCostsAtMostTwoBytes) {
  EmulatedTerminal terminal;
  Console console(ConsoleDevices::screen(terminal));
  console.clearScreen();
  console.printText("Distance   ", ItemSeparator::Semicolon);
  console.writeCharacters("? ");
  console.beginEntry();
  std::string text;
  for (CursorShape shape : {CursorShape::Underline, CursorShape::Block}) {
    console.showEntryCursor(text.size(), shape);
    console.flush();
    for (char typed : std::string("6.5")) {
      console.hideCursor();
      text += typed;
      console.drawEntry(text, text.size() - 1, text.size() - 1);
      console.showEntryCursor(text.size(), shape);
      console.flush();
      EXPECT_LE(terminal.lastBytes().size(), 2u) << "after " << text;
      expectShows(terminal, console.screen());
    }
  }
  // A cursor move alone is a byte or two.
  console.showEntryCursor(text.size() - 1, CursorShape::Block);
  console.flush();
  EXPECT_LE(terminal.lastBytes().size(), 3u);
  expectShows(terminal, console.screen());
}

// The terminal sizes the presenter is tried at: rows, columns.
struct TerminalSize {
  int rows;
  int columns;
};

class PresenterAtSize : public ::testing::TestWithParam<TerminalSize> {};

INSTANTIATE_TEST_SUITE_P(
    Table, PresenterAtSize,
    ::testing::Values(TerminalSize{1, 1}, TerminalSize{2, 80}, TerminalSize{12, 40},
                      TerminalSize{23, 80}, TerminalSize{24, 80}, TerminalSize{25, 80},
                      TerminalSize{43, 132}, TerminalSize{60, 200}),
    [](const ::testing::TestParamInfo<TerminalSize>& info) {
      return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
    });

TEST_P(PresenterAtSize, ConsoleSessionStaysTrueToTheModel) {
  // The kinds of screens the dialogue draws, one present after each step.
  EmulatedTerminal terminal(kXterm, GetParam().rows, GetParam().columns);
  Console console(ConsoleDevices::screen(terminal));
  const std::vector<std::function<void()>> steps{
      [&] { console.clearScreen(); },
      [&] {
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
        console.drawEntry(std::string(85, '7'), 0, 0);
        console.showEntryCursor(85, CursorShape::Underline);
      },
      [&] { console.showEntryCursor(79, CursorShape::Block); },
      [&] { console.drawEntry("", 0, 85); console.showEntryCursor(0, CursorShape::Underline); },
      [&] { console.finishEntry(""); console.writeLineEnd(); },
      [&] { console.writeReport("\r\nDivision by zero in module TORVANEL at address 1F3A:00C4\r\n"); },
      [&] { console.toggleKeyLine(); },
      [&] { console.clearScreen(); console.printText("END", ItemSeparator::EndLine); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i]();
    console.flush();
    expectShows(terminal, console.screen());
  }
  EXPECT_EQ(terminal.screen().bellCount(), 1);
}

// Random changes, and now and then a resize to another size of the table.
TEST_P(PresenterAtSize, RandomChangesAndResizesStayTrueToTheModel) {
  EmulatedTerminal terminal(kXterm, GetParam().rows, GetParam().columns);
  ScreenModel model;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (std::uint32_t changes = next(40); changes > 0; --changes) {
      const int row = static_cast<int>(next(25)) + 1;
      const int column = static_cast<int>(next(80)) + 1;
      // Mostly letters and blanks, as on a real screen, sometimes any code.
      const std::uint32_t kind = next(10);
      const auto code = static_cast<std::uint8_t>(kind < 6 ? 'A' + next(26) : kind < 9 ? ' ' : next(256));
      model.setCell(row, column, code);
    }
    switch (next(12)) {
      case 0: model.scrollWindow(); break;
      case 1: for (std::uint32_t n = next(30); n > 0; --n) model.scrollWindow(); break;
      case 2: model.clear(); break;
      case 3: model.blankRow(static_cast<int>(next(25)) + 1); break;
      case 4: terminal.resize(static_cast<int>(next(30)) + 1, static_cast<int>(next(100)) + 1); break;
      case 5: terminal.resize(GetParam().rows, GetParam().columns); break;
      default: break;
    }
    model.moveCursor(static_cast<int>(next(25)) + 1, static_cast<int>(next(81)) + 1);
    if (next(3) == 0) {
      model.hideCursor();
    } else {
      model.showCursor(next(2) == 0 ? CursorShape::Underline : CursorShape::Block);
    }
    terminal.present(model);
    expectShows(terminal, model);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace torvanel
