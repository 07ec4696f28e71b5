#include "card/row_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/memory_input.h"

namespace torvanel::card {
namespace {

// A row as the test writes it: its line and its fields' texts.
struct ExpectedRow {
  std::size_t line;
  std::vector<std::string> fields;
  bool operator==(const ExpectedRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExpectedRow& row) {
  out << "line " << row.line << ":";
  for (const std::string& field : row.fields) out << " [" << field << "]";
  return out;
}

// The rows the reader has left, each with its line and the fields it keeps.
void appendRows(RowReader& reader, std::vector<ExpectedRow>& rows) {
  Row row;
  while (reader.next(row)) {
    ExpectedRow seen{row.line, {}};
    for (std::size_t i = 0; i < std::min(row.fieldCount, RowReader::kKeptFields); ++i) {
      seen.fields.emplace_back(row.fields[i].text());
    }
    rows.push_back(seen);
  }
}

// Every row of `file`, read in pieces of `piece` bytes.
std::vector<ExpectedRow> rowsOf(std::string_view file, char separator = '\0', std::size_t piece = 1 << 20,
                                char* found = nullptr) {
  MemoryInput input(file, piece);
  RowReader reader(input, separator);
  std::vector<ExpectedRow> rows;
  appendRows(reader, rows);
  if (found != nullptr) *found = reader.separator();
  return rows;
}

struct ReaderCase {
  const char* name;
  std::string file;
  std::vector<ExpectedRow> rows;
};

class RowReaderCases : public ::testing::TestWithParam<ReaderCase> {};

// Each file read whole and one byte at a time: the pieces' edges change nothing.
TEST_P(RowReaderCases, ReadsTheRows) {
  const ReaderCase& c = GetParam();
  EXPECT_EQ(rowsOf(c.file), c.rows);
  EXPECT_EQ(rowsOf(c.file, '\0', 1), c.rows);
}

const ReaderCase kReaderCases[] = {
    {"LfLineEnds", "A,6\nB,7\n", {{1, {"A", "6"}}, {2, {"B", "7"}}}},
    {"CrLfLineEnds", "A,6\r\nB,7\r\n", {{1, {"A", "6"}}, {2, {"B", "7"}}}},
    {"CrLineEnds", "A,6\rB,7\r", {{1, {"A", "6"}}, {2, {"B", "7"}}}},
    {"MixedLineEndsCountOnceEach", "A\r\n\rB\n\r\nC", {{1, {"A"}}, {3, {"B"}}, {5, {"C"}}}},
    {"NoFinalLineEnd", "A,6\nB,7", {{1, {"A", "6"}}, {2, {"B", "7"}}}},
    {"EmptyFile", "", {}},
    {"EmptyAndBlankLinesSkipped", "\n  \n\t\nA,6\n\n", {{4, {"A", "6"}}}},
    {"RowOfEmptyFieldsSkipped", " , ,\nA\n", {{2, {"A"}}}},
    {"CommentLinesSkipped", "# card of the day\nA,6\n#,x\n", {{2, {"A", "6"}}}},
    {"HashInsideARowIsText", "A#1,6\n", {{1, {"A#1", "6"}}}},
    {"QuotedHashIsNoComment", "\"#1\",6\n", {{1, {"#1", "6"}}}},
    {"EmptyFieldsKept", "A,,\n", {{1, {"A", "", ""}}}},
    {"BlanksKept", " A , 6 \n", {{1, {" A ", " 6 "}}}},
    {"QuotedSeparator", "\"A,B\",6\n", {{1, {"A,B", "6"}}}},
    {"DoubledQuote", "\"say \"\"hi\"\"\",6\n", {{1, {"say \"hi\"", "6"}}}},
    {"QuotedEmpty", "\"\",6\n", {{1, {"", "6"}}}},
    {"QuotedLineEndsStayAndCount", "\"A\r\nB\",6\nC\n", {{1, {"A\r\nB", "6"}}, {3, {"C"}}}},
    {"QuoteInsideUnquotedIsText", "A\"B,6\n", {{1, {"A\"B", "6"}}}},
    {"QuoteAfterBlankIsText", " \"A\",6\n", {{1, {" \"A\"", "6"}}}},
    {"TextAfterClosingQuoteKept", "\"45\"4,6\n", {{1, {"454", "6"}}}},
    {"UnclosedQuoteRunsToTheEnd", "A,\"6\nB,7\n", {{1, {"A", "6\nB,7\n"}}}},
};

INSTANTIATE_TEST_SUITE_P(Card, RowReaderCases, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// The rows of `file` cut into blocks as a pipeline cuts them, at most
// `window` bytes each (more where no row ends within them), each block read
// by a reader of its own that starts on the line where the one before ended.
std::vector<ExpectedRow> rowsInBlocks(std::string_view file, char separator, std::size_t window) {
  std::vector<ExpectedRow> rows;
  std::size_t line = 1;
  while (!file.empty()) {
    const bool ended = file.size() <= window;
    const std::string_view held = file.substr(0, window);
    const std::size_t end = endOfWholeRows(held, separator, ended);
    if (end == 0) {
      window *= 2;
      continue;
    }
    RowReader reader(held.substr(0, end), separator, line);
    appendRows(reader, rows);
    line = reader.line();
    file.remove_prefix(end);
  }
  return rows;
}

// Cut into blocks of every size, each file gives the rows it gives whole.
TEST_P(RowReaderCases, ReadsTheSameRowsInBlocks) {
  const ReaderCase& c = GetParam();
  char separator = '\0';
  rowsOf(c.file, '\0', 1 << 20, &separator);
  for (std::size_t window = 1; window <= c.file.size(); ++window) {
    EXPECT_EQ(rowsInBlocks(c.file, separator, window), c.rows) << "blocks of " << window;
  }
}

struct CutCase {
  const char* name;
  std::string bytes;
  char separator;
  bool ended;
  std::size_t end;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class BlockCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(BlockCuts, EndAfterTheLastWholeRow) {
  const CutCase& c = GetParam();
  EXPECT_EQ(endOfWholeRows(c.bytes, c.separator, c.ended), c.end);
}

const CutCase kCutCases[] = {
    {"AfterTheLastLf", "A,6\nB,7", ',', false, 4},
    {"AllWhenEnded", "A,6\nB,7", ',', true, 7},
    {"NothingEndsARow", "A,6", ',', false, 0},
    {"CrLastMayBeHalfACrLf", "A,6\r", ',', false, 0},
    {"CrLastWhenEnded", "A,6\r", ',', true, 4},
    {"CrLfTakenWhole", "A,6\r\nB", ',', false, 5},
    {"CrFollowedByMore", "A,6\rB", ',', false, 4},
    {"LfInsideQuotes", "\"A\nB\",6\nC", ',', false, 8},
    {"OpenQuotes", "A,6\n\"A\nB", ',', false, 4},
    {"DoubledQuotesStayInside", "\"say \"\"hi\"\"\nx\",6\nC", ',', false, 17},
    {"QuoteInACommentOpensNothing", "# \"quote\nA,6\nB", ',', false, 13},
    {"QuoteInsideAFieldIsText", "A\"B\nC", ',', false, 4},
    {"TextAfterTheClosingQuote", "\"45\"4\nC", ',', false, 6},
    {"QuoteAfterTheSeparatorOpens", "A;\"x\nB", ';', false, 0},
    {"QuoteAfterAnotherSeparatorIsText", "A;\"x\nB", ',', false, 5},
};

INSTANTIATE_TEST_SUITE_P(Card, BlockCuts, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// Rows kept by the caller while the reader reads on: each read refills the
// reader's bytes, which a row's fields are views of. Read a row at a time
// (a row whole in its bytes, then overwritten by the next) and three bytes
// at a time (fields cut by a read, copied before the bytes move).
TEST(CardRowReader, RowsKeptByTheCallerHoldAfterLaterReads) {
  const std::string file = "H1,6,45.4\nH2,8,11.4\nH3,9,10.8\n";  // rows of 10 bytes
  const std::vector<std::vector<std::string>> expected{
      {"H1", "6", "45.4"}, {"H2", "8", "11.4"}, {"H3", "9", "10.8"}};
  for (const std::size_t piece : {std::size_t{10}, std::size_t{3}}) {
    MemoryInput input(file, piece);
    RowReader reader(input, ',');
    std::vector<Row> kept;
    Row row;
    while (reader.next(row)) kept.push_back(row);
    ASSERT_EQ(kept.size(), expected.size()) << "pieces of " << piece;
    for (std::size_t r = 0; r < expected.size(); ++r) {
      ASSERT_EQ(kept[r].fieldCount, expected[r].size());
      for (std::size_t f = 0; f < expected[r].size(); ++f) {
        EXPECT_EQ(kept[r].fields[f].text(), expected[r][f]) << "pieces of " << piece;
      }
    }
  }
}

TEST(CardRowReader, RowsOfGivenBytesStartOnTheGivenLine) {
  RowReader reader(std::string_view("A,6\n\"B\nC\",7\n"), ',', 41);
  Row row;
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.line, 41u);
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.line, 42u);
  EXPECT_EQ(row.fields[0].text(), "B\nC");
  EXPECT_FALSE(reader.next(row));
  EXPECT_EQ(reader.line(), 44u);
}

// The separator from a file's first bytes, and none while the first row's
// line has not ended and more may come.
TEST(CardRowReader, FirstRowSeparatorWaitsForTheWholeLine) {
  EXPECT_EQ(firstRowSeparator("# a;b\nA\t6\n", false), '\t');
  EXPECT_EQ(firstRowSeparator("# a;b\nA\t6", false), std::nullopt);
  EXPECT_EQ(firstRowSeparator("# a;b\nA\t6", true), '\t');
  EXPECT_EQ(firstRowSeparator("\"A\n;;\",6\n", false), ',');
  EXPECT_EQ(firstRowSeparator("", true), ',');
}

struct SeparatorCase {
  const char* name;
  std::string file;
  char found;
};

class SeparatorDetection : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorDetection, TakesTheMostUsedOfTheFirstRow) {
  char found = '\0';
  rowsOf(GetParam().file, '\0', 1 << 20, &found);
  EXPECT_EQ(found, GetParam().found);
}

const SeparatorCase kSeparatorCases[] = {
    {"Comma", "A,6,45.4,111.2,2,1.5,17\n", ','},
    {"Semicolon", "A;6;45.4;111.2;2;1.5;17\n", ';'},
    {"Tab", "A\t6\t45.4\t111.2\t2\t1.5\t17\n", '\t'},
    // Decimal commas do not outnumber the semicolons between the fields.
    {"SemicolonWithDecimalCommas", "A;6;45,4;111,2;2;1,5;17\n", ';'},
    {"QuotedSeparatorsNotCounted", "\"A;B;C;D\",6\n", ','},
    {"CommentAndBlankLinesPassedOver", "# a;b;c;d\n\n\t\t\nA\t6\n", '\t'},
    {"NoSeparatorIsComma", "A\n", ','},
};

INSTANTIATE_TEST_SUITE_P(Card, SeparatorDetection, ::testing::ValuesIn(kSeparatorCases),
                         [](const ::testing::TestParamInfo<SeparatorCase>& info) { return info.param.name; });

TEST(CardRowReader, GivenSeparatorIsTheOnlyOne) {
  EXPECT_EQ(rowsOf("A;B,C\n", ';'), (std::vector<ExpectedRow>{{1, {"A", "B,C"}}}));
  EXPECT_EQ(rowsOf("A;B,C\n", ','), (std::vector<ExpectedRow>{{1, {"A;B", "C"}}}));
}

TEST(CardRowReader, EachFieldsQuoteFaultIsKept) {
  MemoryInput input("\"45\"4,\"6\",\"7");
  RowReader reader(input, '\0');
  Row row;
  ASSERT_TRUE(reader.next(row));
  ASSERT_EQ(row.fieldCount, 3u);
  EXPECT_EQ(row.fields[0].quoteFault, QuoteFault::TextAfterClose);
  EXPECT_EQ(row.fields[1].quoteFault, QuoteFault::None);
  EXPECT_EQ(row.fields[2].quoteFault, QuoteFault::Unclosed);
  EXPECT_FALSE(reader.next(row));
}

// A runaway field or row keeps only its first part, so memory stays flat,
// but its size is still known.
TEST(CardRowReader, LongFieldsAndRowsAreCountedNotKept) {
  const std::string longField(3 * RowReader::kKeptFieldBytes, 'x');
  std::string manyFields = "A";
  for (std::size_t i = 0; i < 2 * RowReader::kKeptFields; ++i) manyFields += ",1";
  const std::string file = longField + ",6\n" + manyFields + "\nB,7\n";
  MemoryInput input(file, 100);
  RowReader reader(input, ',');
  Row row;
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.fieldCount, 2u);
  EXPECT_TRUE(row.fields[0].truncated);
  EXPECT_EQ(row.fields[0].text().size(), RowReader::kKeptFieldBytes);
  EXPECT_EQ(row.fields[1].text(), "6");
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.fieldCount, 2 * RowReader::kKeptFields + 1);
  EXPECT_EQ(row.fields.size(), RowReader::kKeptFields);
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.line, 3u);
  EXPECT_EQ(row.fields[0].text(), "B");
}

class FailingInput : public BlockInput {
 public:
  long read(char* into, std::size_t room, std::string& failure) override {
    if (given_) {
      failure = "Input/output error";
      return -1;
    }
    given_ = true;
    const std::string_view first = "A,6\nB,";
    first.copy(into, std::min(room, first.size()));
    return static_cast<long>(std::min(room, first.size()));
  }

 private:
  bool given_ = false;
};

TEST(CardRowReader, ReadFailureEndsTheRowsWithItsReason) {
  FailingInput input;
  RowReader reader(input, ',');
  Row row;
  EXPECT_TRUE(reader.next(row));
  EXPECT_EQ(reader.failure(), "");
  while (reader.next(row)) {
  }
  EXPECT_EQ(reader.failure(), "Input/output error");
}

// A pipe that brings one row at a time: the first row is answered as soon
// as it has come, the separator found from it alone.
class RowAtATimeInput : public BlockInput {
 public:
  int reads = 0;
  long read(char* into, std::size_t room, std::string&) override {
    ++reads;
    const std::string_view row = reads == 1 ? "A;6\n" : reads == 2 ? "B;7\n" : "";
    row.copy(into, std::min(room, row.size()));
    return static_cast<long>(row.size());
  }
};

TEST(CardRowReader, FirstRowAnsweredBeforeMoreIsRead) {
  RowAtATimeInput input;
  RowReader reader(input, '\0');
  Row row;
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(input.reads, 1);
  EXPECT_EQ(reader.separator(), ';');
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row.fields[0].text(), "B");
  EXPECT_FALSE(reader.next(row));
}

TEST(CardRowReader, HeaderRowsAreKnownByTheirNames) {
  struct Case {
    std::string line;
    bool header;
  };
  const Case cases[] = {
      {"Horse ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT", true},
      {"horse,distance,a_time,b_time,lb1,lb2,variant", true},
      {"ID,DISTANCE,A TIME", true},
      {"ABC,6,45.4,111.2,2,1.5,17", false},
      {"Distance,A-TIME", false},  // the identifier's column is missing
      {"X,dist,45.4", false},
  };
  for (const Case& c : cases) {
    MemoryInput input(c.line);
    RowReader reader(input, ',');
    Row row;
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(isHeaderRow(row), c.header) << c.line;
  }
}

}  // namespace
}  // namespace torvanel::card
