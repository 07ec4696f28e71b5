// A card rated on several threads gives what one thread gives: the output,
// every report and its place, the exit status and the printer's bytes. The
// files are made to put blocks' edges where an ordered pipeline goes wrong:
// inside quoted fields that hold line breaks, between the rows of many
// errors, in a row longer than a block, after a file that cannot be read.
// Each is read a few bytes at a time (each block then holds the rows that
// one read completes) and whole (each block then as full as it gets).
#include "card/card_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "bench/answer_file.h"
#include "card/card_test_support.h"
#include "card/row_reader.h"
#include "tests/test_support.h"

namespace torvanel::card {
namespace {

using testing::MemoryCardFiles;
using testing::runCard;

// A usual rated row, its identifier made of the row's number.
std::string usualRow(std::size_t number, std::string_view lineEnd = "\n") {
  const bench::RunningLine& l = bench::kRunningLines[number % bench::kRunningLineCount];
  return "H" + std::to_string(number) + "," + l.distance + "," + l.aTime + "," + l.bTime + "," + l.lb1 + "," +
         l.lb2 + "," + l.variant + std::string(lineEnd);
}

// A card built row by row, counting the lines, with the report each
// refused row is to give.
struct CardBuilder {
  std::string name = "card.csv";
  std::string bytes;
  std::size_t line = 1;
  std::vector<std::string> reports;

  void add(std::string_view row, std::size_t lineEnds = 1) {
    bytes += row;
    line += lineEnds;
  }
  void usual(std::size_t number) { add(usualRow(number)); }
  void refused(std::string_view row, std::string_view report) {
    reports.push_back(name + ":" + std::to_string(line) + ": " + std::string(report));
    add(row);
  }
  // A rated row whose quoted identifier holds the separator, a doubled
  // quote and `breaks` line breaks.
  void quotedWithBreaks(std::size_t number, std::size_t breaks) {
    std::string id = "\"Q" + std::to_string(number) + ", \"\"quoted\"\"";
    for (std::size_t i = 0; i < breaks; ++i) id += "\n" + std::to_string(i);
    add(id + "\",6,45.4,111.2,2,1.5,17\n", breaks + 1);
  }
};

struct CardRun {
  int status = -1;
  std::string output;
  std::vector<std::string> reports;
  std::string printed;
};

CardRun rateWith(const MemoryCardFiles& given, std::vector<std::string> arguments, std::string_view jobs,
             std::size_t readSize, std::string_view printerPath = "/dev/lp0") {
  MemoryCardFiles files = given;
  files.readSize = readSize;
  ::torvanel::FakePrinterDevice device;
  PrinterChannel printer(device, std::string(printerPath));
  std::vector<std::string_view> views{jobs};
  for (const std::string& argument : arguments) views.push_back(argument);
  CardRun run;
  run.status = runCard(files, views, &printer);
  run.output = files.outputs[""];
  run.reports = files.reports;
  run.printed = device.allBytes();
  return run;
}

struct PipelineCase {
  MemoryCardFiles files;
  std::vector<std::string> arguments;
  std::vector<std::string> reports;  // in this order
  int status;
  std::size_t rows;  // output rows after the header
  std::string_view printerPath = "/dev/lp0";
  std::size_t printedLines = 0;  // summary lines on the printer
};

// A case of one file, card.csv.
PipelineCase oneFile(const CardBuilder& card, std::vector<std::string> arguments, int status, std::size_t rows) {
  PipelineCase c{{}, std::move(arguments), card.reports, status, rows};
  c.files.inputs[card.name] = card.bytes;
  c.arguments.push_back(card.name);
  return c;
}

constexpr std::size_t kWholeReads = 1 << 20;

// The rows of a CSV output after its header, read back as rows.
std::size_t outputRows(std::string_view output) {
  RowReader reader(output, ',', 1);
  Row row;
  std::size_t rows = 0;
  while (reader.next(row)) ++rows;
  return rows == 0 ? 0 : rows - 1;
}

// A case by its name and the function that makes it. The cards are large:
// each is made by the test that rates it, not by every start of the test
// program, which registers every test whatever it then runs.
struct PipelineCaseMaker {
  const char* name;
  PipelineCase (*make)();
};

void PrintTo(const PipelineCaseMaker& maker, std::ostream* out) { *out << maker.name; }

class PipelineCases
    : public ::testing::TestWithParam<std::tuple<PipelineCaseMaker, std::string_view, std::size_t>> {};

// One thread, reading whole, is the yardstick; its reports, status and rows
// are pinned by the case too.
TEST_P(PipelineCases, GiveWhatOneThreadGives) {
  const auto& [maker, jobs, readSize] = GetParam();
  const PipelineCase c = maker.make();
  const CardRun one = rateWith(c.files, c.arguments, "--jobs=1", kWholeReads, c.printerPath);
  EXPECT_EQ(one.status, c.status);
  EXPECT_EQ(one.reports, c.reports);
  EXPECT_EQ(outputRows(one.output), c.rows);
  EXPECT_EQ(static_cast<std::size_t>(std::count(one.printed.begin(), one.printed.end(), '\r')), c.printedLines);
  const CardRun run = rateWith(c.files, c.arguments, jobs, readSize, c.printerPath);
  EXPECT_EQ(run.status, one.status);
  EXPECT_EQ(run.reports, one.reports);
  EXPECT_EQ(run.output, one.output);
  EXPECT_EQ(run.printed, one.printed);
}

// Quoted identifiers with line breaks, separators and doubled quotes, one
// every 7 rows with more breaks each time, so that blocks' edges fall
// inside them at many places; a refused row after each shows by its line
// number that the lines inside the quotes were all counted.
PipelineCase quotedLineBreaks() {
  CardBuilder card;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 1200; ++i, ++rows) {
    if (i % 7 == 3) {
      card.quotedWithBreaks(i, i % 23);
    } else if (i % 7 == 5) {
      card.refused("R" + std::to_string(i) + ",x,45.4,111.2,2,1.5,17\n", "Distance: not a number: x");
    } else {
      card.usual(i);
    }
  }
  return oneFile(card, {}, kSomeNotRated, rows);
}

// Every kind of refusal, spread over many blocks, in CR LF and CR lines: the
// reports come in the rows' order with the rows' own lines.
PipelineCase errorsInOrder() {
  CardBuilder card;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 3000; ++i, ++rows) {
    const std::string_view lineEnd = i < 1500 ? "\r\n" : "\r";
    const std::string id = "E" + std::to_string(i);
    switch (i % 11) {
      case 1:
        card.refused(id + ",6,45.4,0,2,1.5,17" + std::string(lineEnd), "B-TIME: zero: 0");
        break;
      case 4:
        card.refused(id + ",6,44,146,0,0,17" + std::string(lineEnd),
                     "figures: Division by zero: at address 1F3A:01A5");
        break;
      case 6:
        card.refused(id + ",6,45.4" + std::string(lineEnd), "row: too few fields: 3 of 7");
        break;
      case 9:
        card.refused(id + ",6,1E39,111.2,2,1.5,17" + std::string(lineEnd), "A-TIME: overflow: 1E39");
        break;
      default:
        card.add(usualRow(i, lineEnd));
    }
  }
  return oneFile(card, {}, kSomeNotRated, rows);
}

// More than a block of comment lines (with quotes in them, which open
// nothing) before the row of names: the blocks before it hold no row, and
// the row of names is still the file's first row, skipped.
PipelineCase namesAfterComments(bool separatorGiven) {
  CardBuilder card;
  while (card.bytes.size() < (separatorGiven ? 20000u : 3000u)) card.add("# a \"comment\n");
  card.add("Horse ID;Distance;A-TIME;B-TIME;LB1;LB2;VARIANT\n");
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 900; ++i, ++rows) {
    if (i == 700) {
      card.refused("S;6;45.4;111.2;2;1.5;17x\n", "VARIANT: not a number: 17x");
      continue;
    }
    std::string row = usualRow(i);
    std::replace(row.begin(), row.end(), ',', ';');
    card.add(row);
  }
  if (separatorGiven) return oneFile(card, {"--separator=;"}, kSomeNotRated, rows);
  return oneFile(card, {}, kSomeNotRated, rows);
}

// A row longer than any block (an identifier of 20,000 characters), rows
// after it, and at the end a quote that never closes.
PipelineCase rowLongerThanABlock() {
  CardBuilder card;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 600; ++i, ++rows) card.usual(i);
  card.refused(std::string(20000, 'L') + ",6,45.4,111.2,2,1.5,17\n",
               "Horse ID: longer than 255 characters: " + std::string(1024, 'L') + "...");
  ++rows;
  for (std::size_t i = 0; i < 600; ++i, ++rows) {
    if (i == 300) {
      card.refused("T,6,45.4,111.2,2,1.5,x\n", "VARIANT: not a number: x");
    } else {
      card.usual(i);
    }
  }
  card.refused("U,6,45.4,111.2,2,1.5,\"17\n,8,9\n", "VARIANT: no closing quote: 17\n,8,9\n");
  ++rows;
  return oneFile(card, {}, kSomeNotRated, rows);
}

// Three files: one whose read fails at its end, one missing, one fine: each
// file's reports in their place, the failures after the rows before them.
PipelineCase unreadableFiles() {
  CardBuilder first;
  first.name = "a.csv";
  CardBuilder third;
  third.name = "c.csv";
  for (std::size_t i = 0; i < 800; ++i) {
    if (i % 100 == 99) {
      first.refused("A" + std::to_string(i) + ",6,45.4,1:11.2,2,1.5,17\n", "B-TIME: not a number: 1:11.2");
      third.refused("C" + std::to_string(i) + ",6,45.4,111.2,2,1.5\n", "row: too few fields: 6 of 7");
    } else {
      first.usual(i);
      third.usual(i);
    }
  }
  PipelineCase c{{}, {"a.csv", "b.csv", "c.csv"}, first.reports, kTrouble, 1600};
  c.reports.push_back("torvanel-card: a.csv: Input/output error");
  c.reports.push_back("torvanel-card: b.csv: No such file or directory");
  c.reports.insert(c.reports.end(), third.reports.begin(), third.reports.end());
  c.files.inputs["a.csv"] = first.bytes;
  c.files.failingInputs.insert("a.csv");
  c.files.inputs["c.csv"] = third.bytes;
  return c;
}

// The summary lines of the rated rows, in the rows' order, as one job.
PipelineCase printedInOrder() {
  CardBuilder card;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 1500; ++i, ++rows) {
    if (i % 13 == 0) {
      card.refused("P" + std::to_string(i) + ",6,x,111.2,2,1.5,17\n", "A-TIME: not a number: x");
    } else {
      card.usual(i);
    }
  }
  PipelineCase c = oneFile(card, {"--print"}, kSomeNotRated, rows);
  c.printedLines = rows - card.reports.size();
  return c;
}

// No printer: its failure is reported once, where the first rated row is,
// many blocks into the card, between the refused rows before and after it.
PipelineCase printerFailureInItsPlace() {
  CardBuilder card;
  std::size_t rows = 0;
  for (std::size_t i = 0; i < 1500; ++i, ++rows) {
    if (i == 1000) {
      card.reports.push_back("torvanel-card: printer: Device unavailable");
      card.usual(i);
    } else if (i < 1000 || i % 50 == 0) {
      card.refused("F" + std::to_string(i) + ",6,45.4,111.2,2,1.5,17x\n", "VARIANT: not a number: 17x");
    } else {
      card.usual(i);
    }
  }
  PipelineCase c = oneFile(card, {"-p"}, kSomeNotRated, rows);
  c.printerPath = "";
  return c;
}

const PipelineCaseMaker kPipelineCases[] = {
    {"QuotedLineBreaksAcrossBlocks", quotedLineBreaks},
    {"ErrorsInOrderAcrossBlocks", errorsInOrder},
    {"NamesAfterBlocksOfComments", [] { return namesAfterComments(true); }},
    {"SeparatorFoundAfterComments", [] { return namesAfterComments(false); }},
    {"RowLongerThanABlock", rowLongerThanABlock},
    {"PrintedInOrder", printedInOrder},
    {"PrinterFailureInItsPlace", printerFailureInItsPlace},
    {"UnreadableFilesInTheirPlace", unreadableFiles},
};

INSTANTIATE_TEST_SUITE_P(
    Card, PipelineCases,
    ::testing::Combine(::testing::ValuesIn(kPipelineCases), ::testing::Values("--jobs=2", "--jobs=4", "--jobs=8"),
                       ::testing::Values(std::size_t{3}, kWholeReads)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == "--jobs=2"   ? "_TwoJobs"
              : std::get<1>(info.param) == "--jobs=4" ? "_FourJobs"
                                                      : "_EightJobs") +
             (std::get<2>(info.param) == 3 ? "_ReadInThrees" : "_ReadWhole");
    });

// A pipe that a program feeds a row at a time, waiting each time for the
// reader: it notes how many reports had been made by each of its reads.
class RowAtATimeInput : public BlockInput {
 public:
  RowAtATimeInput(std::vector<std::string> rows, const std::vector<std::string>& reports,
                  std::vector<std::size_t>& reportsAtRead)
      : rows_(std::move(rows)), reports_(reports), reportsAtRead_(reportsAtRead) {}
  long read(char* into, std::size_t room, std::string&) override {
    reportsAtRead_.push_back(reports_.size());
    if (next_ == rows_.size()) return 0;
    const std::string& row = rows_[next_++];
    const std::size_t count = std::min(room, row.size());
    row.copy(into, count);
    return static_cast<long>(count);
  }
  bool wouldWait() override { return true; }

 private:
  std::vector<std::string> rows_;
  std::size_t next_ = 0;
  const std::vector<std::string>& reports_;
  std::vector<std::size_t>& reportsAtRead_;
};

// Each refused row of such a pipe is reported before the next row is waited
// for, with threads as with one.
TEST(CardPipeline, RowsFromAPipeAreReportedBeforeTheNextIsWaitedFor) {
  struct PipeFiles : MemoryCardFiles {
    std::vector<std::size_t> reportsAtRead;
    std::unique_ptr<BlockInput> openInput(const std::string&, std::string&) override {
      std::vector<std::string> rows;
      for (std::size_t i = 0; i < 12; ++i) rows.push_back(i % 3 == 0 ? "R,6,45.4,111.2,2,1.5,x\n" : usualRow(i));
      return std::make_unique<RowAtATimeInput>(rows, reports, reportsAtRead);
    }
  };
  // Rows 1, 4, 7 and 10 are refused: by the read after row n, every one of
  // them up to row n has been reported.
  std::vector<std::size_t> expected;
  for (std::size_t rowsRead = 0; rowsRead <= 12; ++rowsRead) expected.push_back((rowsRead + 2) / 3);
  for (const std::string_view jobs : {"--jobs=1", "--jobs=4", "--jobs=8"}) {
    PipeFiles files;
    EXPECT_EQ(runCard(files, {jobs, "-"}), kSomeNotRated);
    EXPECT_EQ(files.reportsAtRead, expected) << jobs;
  }
}

}  // namespace
}  // namespace torvanel::card
