/*
 * Checks where a Console puts print items, line ends, tabs and cursor moves, first on the
 * in-memory screen model and then as bytes for a redirected output. Tests on the model read cells
 * and the cursor directly, while tests on a stream must flush the console before they look at the
 * sink. The model's column can be 81, which means that the row is full and its line end is still
 * due. Later groups run the same fitting cases on both outputs, check the size of the writes that
 * reach the sink, and compare a block of constant lines with the same lines printed singly.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/number_text.h"

#include "tests/item_fitting_cases.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::endingOf;
using testing::StringSink;
using testing::trimmedRow;
using enum ItemSeparator;

// A console drawing on the screen model only.
struct ScreenConsole : ::testing::Test {
  Console console{ConsoleDevices{}};
  ScreenModel& screen = console.screen();

  void moveToColumn(int column) {
    // Writing column - 1 characters from column 1 leaves the cursor on `column`; 81 gives a full
    // row whose wrap is still pending.
    console.writeCharacters(std::string(static_cast<size_t>(column - 1), 'x'));
  }
};

TEST_F(ScreenConsole, NumberItemStandsBetweenBlanks) {
  console.printNumber(5, Semicolon);
  // Blank, digit, blank are written; the fourth blank is the untouched cell under the cursor.
  EXPECT_EQ(screen.rowText(1).substr(0, 4), " 5  ");
  EXPECT_EQ(screen.cursorColumn(), 4);
  console.printText("FFR", Semicolon);
  console.printNumber(-3.5f, EndLine);
  // The minus sign stands where a positive number has its leading blank, so FFR and -3.5 touch.
  EXPECT_EQ(trimmedRow(screen, 1), " 5 FFR-3.5");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ScreenConsole, CommaMovesToTheNextZone) {
  console.printText("TIMES ", Semicolon);
  console.printNumber(22.4f, Comma);
  // "TIMES " and " 22.4 " take 12 columns, which leaves the cursor on 13; the comma adds two
  // blanks to reach the zone that starts at 15.
  EXPECT_EQ(screen.cursorColumn(), 15);
  console.printNumber(46.2f, EndLine);
  EXPECT_EQ(screen.rowText(1).substr(0, 21), "TIMES  22.4    46.2  ");
  EXPECT_EQ(screen.cursorRow(), 2);
}

TEST_F(ScreenConsole, CommaNearTheRightEdge) {
  struct Case {
    int column;
    int row;
    int columnAfter;
  };
  // Zones start every 14 columns: 1, 15, 29, 43, 57. From 43, already a zone start, the comma
  // still moves a whole zone on; from 57 or later there is no further zone, so it ends the line.
  for (const Case c : {Case{56, 1, 57}, Case{57, 2, 1}, Case{80, 2, 1}, Case{43, 1, 57}}) {
    console.clearScreen();
    moveToColumn(c.column);
    // An empty text leaves only the effect of the comma to be seen.
    console.printText("", Comma);
    EXPECT_EQ(screen.cursorRow(), c.row) << "column " << c.column;
    EXPECT_EQ(screen.cursorColumn(), c.columnAfter) << "column " << c.column;
    EXPECT_EQ(trimmedRow(screen, 2), "");  // a line end at the edge writes no blanks
  }
}

// A full row does not wrap at once: the cursor waits at column 81. A line end there uses up the
// pending wrap, and another character wraps first and is then written.
TEST_F(ScreenConsole, FullLineEndsOnceOnTheNextCharacterOrLineEnd) {
  console.printText(std::string(80, 'a'), EndLine);
  EXPECT_EQ(screen.cursorRow(), 2);  // one row, not two
  console.writeCharacters(std::string(80, 'b'));
  EXPECT_EQ(screen.cursorColumn(), 81);
  console.writeCharacters("c");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(trimmedRow(screen, 3), "c");
}

// An item wider than the row gets no line end before it at column 1, since a fresh row would give
// it no more space. It fills 80 columns and the other 5 characters go on in row 2.
TEST_F(ScreenConsole, LongTextAtColumnOneWrapsAcrossRows) {
  console.printText(std::string(85, 'L'), EndLine);
  EXPECT_EQ(trimmedRow(screen, 1), std::string(80, 'L'));
  EXPECT_EQ(trimmedRow(screen, 2), "LLLLL");
  EXPECT_EQ(screen.cursorRow(), 3);
}

TEST_F(ScreenConsole, TabToColumn) {
  struct Case {
    int n;
    int startColumn;
    int rowAfter;
    int columnAfter;
  };
  // Targets below 1 count as 1, and targets above 80 come back into the row: 107 is 107 - 80 = 27,
  // while 80 stays 80. A target left of the cursor, as with 27 from column 30, takes a line end
  // first; the cursor's own column needs no move.
  const Case cases[] = {
      {27, 1, 1, 27},  {27, 30, 2, 27}, {27, 27, 1, 27}, {0, 5, 2, 1},
      {-3, 1, 1, 1},   {107, 1, 1, 27}, {80, 1, 1, 80},  {27, 81, 2, 27},
  };
  for (const Case& c : cases) {
    console.clearScreen();
    moveToColumn(c.startColumn);
    console.tabTo(c.n);
    EXPECT_EQ(screen.cursorRow(), c.rowAfter) << "n " << c.n << " from " << c.startColumn;
    EXPECT_EQ(screen.cursorColumn(), c.columnAfter) << "n " << c.n << " from " << c.startColumn;
  }
}

// Only rows 1 to 24 scroll. Row 25 is filled first so that the test can see it keep its text
// through both scrolls.
TEST_F(ScreenConsole, LineEndAtTheBottomScrollsTheWindowOnly) {
  console.locate(25, 1);
  console.writeCharacters("ROW 25");
  console.locate(1, 1);
  console.writeCharacters("FIRST");
  console.locate(24, 1);
  console.writeCharacters("BOTTOM");
  console.writeLineEnd();
  EXPECT_EQ(trimmedRow(screen, 23), "BOTTOM");
  EXPECT_EQ(trimmedRow(screen, 24), "");
  EXPECT_EQ(trimmedRow(screen, 25), "ROW 25");
  EXPECT_EQ(screen.cursorRow(), 24);
  // On row 25 a line end goes to row 24 and scrolls.
  console.locate(25, 7);
  console.writeLineEnd();
  EXPECT_EQ(screen.cursorRow(), 24);
  // The second scroll lifts the text once more, from row 23 to 22.
  EXPECT_EQ(trimmedRow(screen, 22), "BOTTOM");
  EXPECT_EQ(trimmedRow(screen, 25), "ROW 25");
}

TEST_F(ScreenConsole, ClosingScreenBlanksScrollUpOneRow) {
  console.locate(24, 36);
  console.printText("             ", EndLine);
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The blanks fit in the row from column 36, so the one scroll comes from the line end alone.
  EXPECT_EQ(screen.scrollCount(), 1u);
}

TEST_F(ScreenConsole, ClearScreenBlanksEveryRow) {
  // The last cell of the screen is the hardest to reach: writing it fills row 25, and the clear
  // must also drop that pending wrap and bring the cursor home.
  console.locate(25, 80);
  console.writeCharacters("Z");
  console.clearScreen();
  EXPECT_EQ(trimmedRow(screen, 25), "");
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(ScreenConsole, LocateOutsideTheScreenIsIllegalFunctionCall) {
  struct Case {
    int row;
    int column;
  };
  for (const Case c : {Case{0, 1}, Case{26, 1}, Case{1, 0}, Case{1, 81}, Case{-1, -1}}) {
    // A known position before each bad call shows that a refused locate leaves the cursor where it
    // was.
    console.locate(3, 4);
    const auto ending = endingOf([&] { console.locate(c.row, c.column); });
    ASSERT_TRUE(ending.has_value()) << c.row << "," << c.column;
    EXPECT_EQ(ending->kind, EndingKind::Failure);
    EXPECT_EQ(ending->code, RunErrorCode::IllegalFunctionCall);
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 4);
  }
  // Row 25 is a legal target only while the key labels are off, so the same call is tried before
  // and after the toggle.
  EXPECT_FALSE(endingOf([&] { console.locate(25, 1); }).has_value());
  console.toggleKeyLine();  // row 25 now belongs to the key labels
  EXPECT_TRUE(endingOf([&] { console.locate(25, 1); }).has_value());
}

TEST_F(ScreenConsole, KeyLineLabelsEveryEightColumns) {
  console.toggleKeyLine();
  const std::string row = screen.rowText(25);
  // Label k starts at column 8 * (k - 1) + 1: 2 stands at column 9, 3 at 17 and 10 at 73, which is
  // index 72 of the row text.
  EXPECT_EQ(row.substr(0, 17), "1       2       3");
  EXPECT_EQ(row.substr(72, 8), "10      ");
  console.clearScreen();  // the label line survives a clear
  EXPECT_EQ(screen.rowText(25), row);
  console.toggleKeyLine();
  EXPECT_EQ(trimmedRow(screen, 25), "");
}

// CR and LF in a report act as a line end instead of being drawn. The leading pair leaves the
// unfinished row, and the closing pair puts the cursor at the start of row 3.
TEST_F(ScreenConsole, ReportWritesLikeATerminal) {
  console.writeCharacters("LENGTHS");
  console.writeReport("\r\nDivision by zero\r\n");
  EXPECT_EQ(trimmedRow(screen, 1), "LENGTHS");
  EXPECT_EQ(trimmedRow(screen, 2), "Division by zero");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// With the standard output redirected the same items become bytes, which
// reach the stream when the console is flushed.
struct StreamConsole : ::testing::Test {
  // Declared before the console, which keeps a pointer to it: members are destroyed in reverse
  // order, so the sink outlives its user.
  StringSink sink;
  Console console{ConsoleDevices::stream(sink)};
  const std::string& written() {
    console.flush();
    return sink.bytes();
  }
};

TEST_F(StreamConsole, LinesEndWithCrLfAndKeepTheirZones) {
  console.printText("TIMES ", Semicolon);
  console.printNumber(22.4f, Comma);
  console.printNumber(46.2f, EndLine);
  console.endLine();
  // The blank after 46.2 is kept before the CR LF, and endLine on an empty line adds a bare CR LF.
  EXPECT_EQ(written(), "TIMES  22.4    46.2 \r\n\r\n");
}

// A byte stream has no cursor to move, so CD follows AB directly although the locate asked for
// another row and column.
TEST_F(StreamConsole, ClearAndLocateWriteNothing) {
  console.writeCharacters("AB");
  console.clearScreen();
  console.locate(24, 36);
  console.printText("CD", EndLine);
  EXPECT_EQ(written(), "ABCD\r\n");
}

TEST_F(StreamConsole, OwnColumnNeverWraps) {
  console.printText(std::string(90, 'y'), EndLine);  // column 1: written whole, no wrap
  EXPECT_EQ(written(), std::string(90, 'y') + "\r\n");
  EXPECT_EQ(console.column(), 1);
}

TEST_F(StreamConsole, TabUsesTheStreamColumn) {
  console.tabTo(27);
  console.printText("TITLE", EndLine);
  EXPECT_EQ(written(), std::string(26, ' ') + "TITLE\r\n");
}

TEST_F(StreamConsole, BlankRunsMoveTheStreamColumn) {
  console.tabTo(10);
  console.tabTo(5);  // behind the column now: a new line first
  console.printText("A", Comma);
  console.printText("B", EndLine);
  // Nine blanks lead to column 10; the tab back to 5 ends the line and writes four. A leaves the
  // column at 6, from where the comma needs nine blanks to reach 15.
  EXPECT_EQ(written(), std::string(9, ' ') + "\r\n" + std::string(4, ' ') + "A" + std::string(9, ' ') + "B\r\n");
}

// The fitting rule on the screen and on the stream's own column.
class ConsoleItemFitting : public ::testing::TestWithParam<testing::ItemFittingCase> {
 protected:
  // Fills `used` columns, then prints the case's item with a semicolon, so that a line end in the
  // result can only come from the fitting rule.
  static void print(Console& console, const testing::ItemFittingCase& c) {
    console.writeCharacters(std::string(static_cast<std::size_t>(c.used), 'x'));
    if (c.number) {
      console.printNumber(*c.number, Semicolon);
    } else {
      console.printText(c.shown, Semicolon);
    }
  }
};

TEST_P(ConsoleItemFitting, OnTheScreen) {
  const testing::ItemFittingCase& c = GetParam();
  Console console{ConsoleDevices{}};
  print(console, c);
  const ScreenModel& screen = console.screen();
  // An item may run on past the edge, so just the part that lies on its first row is compared
  // there.
  const std::size_t shown = c.shownOnItsLine();
  const int row = c.newLine ? 2 : 1;
  const int column = c.newLine ? 1 : c.used + 1;
  EXPECT_EQ(screen.rowText(row).substr(static_cast<std::size_t>(column - 1), shown), c.shown.substr(0, shown));
  // The cell after the filler must be blank, which shows that no part of a moved item stayed
  // behind. With 80 columns used there is no such cell.
  if (c.newLine && c.used < 80) {
    EXPECT_EQ(screen.cell(1, c.used + 1), ' ');
  }
  // When the item runs on into further rows the cursor ends elsewhere, so its position is checked
  // only for an item that stays in one row.
  if (shown == c.shown.size()) {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column + static_cast<int>(shown));
  }
}

TEST_P(ConsoleItemFitting, OnTheStream) {
  const testing::ItemFittingCase& c = GetParam();
  StringSink sink;
  Console console{ConsoleDevices::stream(sink)};
  print(console, c);
  console.flush();
  // The stream is not wrapped: the whole item follows.
  EXPECT_EQ(sink.bytes(), std::string(static_cast<std::size_t>(c.used), 'x') + (c.newLine ? "\r\n" : "") + c.shown);
}

// The case names become test names, for which googletest wants unique, non-empty, alphanumeric
// text.
INSTANTIATE_TEST_SUITE_P(Items, ConsoleItemFitting, ::testing::ValuesIn(testing::itemFittingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Records each write the stream gets, not only the bytes.
class BlockSink : public ByteSink {
 public:
  void write(std::string_view bytes) override {
    bytes_ += bytes;
    sizes_.push_back(bytes.size());
  }
  void flush() override {}
  const std::string& bytes() const { return bytes_; }
  const std::vector<std::size_t>& sizes() const { return sizes_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
};

// Many items, texts and numbers, across many blocks: the bytes are those of
// the items one after another, and the stream gets whole blocks (which the
// standard output writes without copying) until the flush.
TEST(StreamBlock, ManyItemsGoOutInWholeBlocksWithTheirBytes) {
  const float values[] = {6, 45.4f, 111.2f, 1.5f, 90.99999f, -11, 0.0001234f, 12345678, 7.276008E+10f};
  BlockSink sink;
  std::string expected;
  {
    Console console(ConsoleDevices::stream(sink));
    for (int i = 0; i < 40000; ++i) {
      const float value = values[i % std::size(values)];
      console.printNumber(value, Semicolon);
      // A number is its text plus one blank. Four numbers and TPR must stay within a line, as
      // `expected` holds no line end from the fitting rule.
      expected += numberText(value) + " ";
      if (i % 4 == 3) {
        console.printText("TPR", EndLine);
        expected += "TPR\r\n";
      }
    }
    console.writeCharacters(std::string(100000, 'y'));  // more than a block at once
    expected += std::string(100000, 'y');
    console.flush();
  }
  EXPECT_EQ(sink.bytes(), expected);
  // With a single write the loop below would check nothing.
  ASSERT_GE(sink.sizes().size(), 2u);
  // The last write is left out: it is what remained at the flush and may be short.
  for (std::size_t i = 0; i + 1 < sink.sizes().size(); ++i) {
    EXPECT_GE(sink.sizes()[i], 64u * 1024) << "write " << i;
  }
}

// A tab's and a zone move's blanks where the block is about to be full: the
// run is copied whole only where the block has room for a whole line of
// blanks, and goes on in the next block otherwise.
TEST(StreamBlock, BlankRunsAtTheEndOfTheBlock) {
  // Has to equal the console's own block size, or `room` would not be the space left in the block.
  constexpr std::size_t kBlock = 64 * 1024;
  for (std::size_t room = 0; room <= 100; ++room) {
    SCOPED_TRACE(room);
    BlockSink sink;
    // The 2 is for the CR LF that follows. With room 10 the fill and line end take 65526 bytes, so
    // the tab's 26 blanks are split 10 and 16. The comma's 13 blanks start 30 bytes after the
    // tab's, so rooms 31 to 42 split those.
    const std::string fill(kBlock - room - 2, 'x');
    {
      Console console(ConsoleDevices::stream(sink));
      console.writeCharacters(fill);
      console.writeLineEnd();
      console.tabTo(27);
      console.printText("T", EndLine);
      console.printText("U", Comma);
      console.printText("V", EndLine);
      console.flush();
    }
    EXPECT_EQ(sink.bytes(), fill + "\r\n" + std::string(26, ' ') + "T\r\nU" + std::string(13, ' ') + "V\r\n");
  }
}

// Constant lines printed as a block show exactly what printing them one by
// one shows, on the stream from column 1 (one write) or from further on, and
// on the screen.
TEST(TextLinesBlock, PrintsWhatItsLinesPrintOneByOne) {
  const std::string longLine(85, 'L');  // wider than the screen
  const std::string_view lines[] = {"FIRST LINE OF THE BLOCK", "", longLine, "LAST "};
  const TextLines block(lines);
  // The first line has 23 characters: it fits from columns 1 and 5, but not in the 11 columns left
  // from 70.
  for (const int startColumn : {1, 5, 70}) {
    const std::string before(static_cast<std::size_t>(startColumn - 1), 'x');
    StringSink blockSink;
    StringSink lineSink;
    Console blockStream{ConsoleDevices::stream(blockSink)};
    Console lineStream{ConsoleDevices::stream(lineSink)};
    Console blockScreen{ConsoleDevices{}};
    Console lineScreen{ConsoleDevices{}};
    for (Console* console : {&blockStream, &lineStream, &blockScreen, &lineScreen}) {
      console->writeCharacters(before);
      if (console == &blockStream || console == &blockScreen) {
        console->printLines(block);
      } else {
        for (std::string_view line : lines) console->printText(line, EndLine);
      }
      // Printed without a line end, this shows that both ways leave the console at the same place
      // for the next item.
      console->printText("AFTER", Semicolon);
    }
    // Only the two streams need a flush; the screen models are read directly.
    blockStream.flush();
    lineStream.flush();
    EXPECT_EQ(blockSink.bytes(), lineSink.bytes()) << "from column " << startColumn;
    EXPECT_EQ(blockStream.column(), lineStream.column());
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      EXPECT_EQ(blockScreen.screen().rowText(row), lineScreen.screen().rowText(row))
          << "row " << row << " from column " << startColumn;
    }
    EXPECT_EQ(blockScreen.column(), lineScreen.column());
  }
}

}  // namespace
}  // namespace torvanel
