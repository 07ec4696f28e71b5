/*
 * Runs the whole card program against files held in memory and a fake printer, and compares the
 * exact output text, the report lines and the exit status. Card contents are checked through a
 * table that is run both on one thread and with the pipeline, so the two ways of rating must give
 * the same bytes in the same order. Further tests cover several files, the output formats, the
 * separator, help and version, and the printer. Wrong arguments have a table of their own, and one
 * test calls parseArguments directly to see the options it sets.
 */
#include "card/card_run.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "card/card_test_support.h"
#include "tests/printed_example.h"
#include "tests/test_support.h"

namespace torvanel::card {
namespace {

using testing::MemoryCardFiles;
using testing::runCard;

// Thirteen columns: the seven fields read, the five figures, and the error.
constexpr std::string_view kHeader =
    "Horse ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT,EPR,FFR,TPR,E%,S-RATE,error\n";
// The output for the row that most cards here contain. The final comma is the empty error column
// of a rated row. Tests with another identifier take substr(3), which drops ABC and keeps
// everything from the first comma on.
constexpr std::string_view kExampleRow = "ABC,6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,\n";
// The two lengths lie on either side of the limit: 255 characters are accepted and 256 refused.
// Both strings must stay above kCardCases, which copies them while it is being initialized.
const std::string kLong(256, 'L');
const std::string k255(255, 'N');

// One card file, and what the card makes of it: the output rows after the
// header, the report lines and the exit status.
struct CardCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  std::string file;
  std::string rows;
  // The full list in order, without line ends; empty means that the run must report nothing.
  std::vector<std::string> reports;
  int status;
};

// Makes GoogleTest show the name of a failing case rather than the bytes of the struct.
void PrintTo(const CardCase& c, std::ostream* out) { *out << c.name; }

// Each case with one job, and with four (three threads rating rows).
class CardCases : public ::testing::TestWithParam<std::tuple<CardCase, std::string_view>> {};

// The file is called card.csv in every case, which is why the expected reports begin with that
// name. Output and reports are compared whole, so an extra row, a missing report or a changed
// order fails too.
TEST_P(CardCases, WritesRowsReportsAndStatus) {
  const auto& [c, jobs] = GetParam();
  MemoryCardFiles files;
  files.inputs["card.csv"] = c.file;
  EXPECT_EQ(runCard(files, {jobs, "card.csv"}), c.status);
  EXPECT_EQ(files.outputs[""], std::string(kHeader) + c.rows);
  EXPECT_EQ(files.reports, c.reports);
}

const CardCase kCardCases[] = {
    {"OneRow", "ABC,6,45.4,111.2,2,1.5,17\n", std::string(kExampleRow), {}, 0},
    {"HeaderRowSkipped",
     "Horse ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT\nABC,6,45.4,111.2,2,1.5,17\n",
     std::string(kExampleRow),
     {},
     0},
    {"OnlyAHeader", "horse;distance;a-time;b-time;lb1;lb2;variant\n", "", {}, 0},
    {"CommentsAndEmptyLines",
     "# Aqueduct\n\nABC,6,45.4,111.2,2,1.5,17\n  \n# end\n",
     std::string(kExampleRow),
     {},
     0},
    {"CrLfLineEnds",
     "ABC,6,45.4,111.2,2,1.5,17\r\nABC,6,45.4,111.2,2,1.5,17\r\n",
     std::string(kExampleRow) + std::string(kExampleRow),
     {},
     0},
    {"CrLineEnds",
     "ABC,6,45.4,111.2,2,1.5,17\rABC,6,45.4,111.2,2,1.5,17\r",
     std::string(kExampleRow) + std::string(kExampleRow),
     {},
     0},
    {"NoFinalLineEnd", "ABC,6,45.4,111.2,2,1.5,17", std::string(kExampleRow), {}, 0},
    {"Semicolons", "ABC;6;45.4;111.2;2;1.5;17\n", std::string(kExampleRow), {}, 0},
    {"Tabs", "ABC\t6\t45.4\t111.2\t2\t1.5\t17\n", std::string(kExampleRow), {}, 0},
    {"QuotedIdentifierWithSeparatorAndQuotes",
     "\"A, \"\"B\"\"\",6,45.4,111.2,2,1.5,17\n",
     "\"A, \"\"B\"\"\",6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,\n",
     {},
     0},
    {"QuotedNumbers", "ABC,\"6\",\"45.4\",111.2,2,1.5,17\n", std::string(kExampleRow), {}, 0},
    {"EchoAsTheProgramShowsIt",
     "E,06.0,45.40,1 1 1.2,2!,&H1,+17\n",
     "E,6,45.4,111.2,2,1,17,90.99999,82.00002,173,52,942,\n",
     {},
     0},
    {"EmptyIdentifier", ",6,45.4,111.2,2,1.5,17\n", std::string(kExampleRow).substr(3), {}, 0},
    {"Identifier255", k255 + ",6,45.4,111.2,2,1.5,17\n", k255 + std::string(kExampleRow).substr(3), {}, 0},
    {"IdentifierTooLong",
     kLong + ",6,45.4,111.2,2,1.5,17\n",
     ",6,45.4,111.2,2,1.5,17,,,,,,Horse ID: longer than 255 characters: " + kLong + "\n",
     {"card.csv:1: Horse ID: longer than 255 characters: " + kLong},
     1},
    {"RefusedEntryShiftsNothing",
     "H1,6,45.4,1:11.2,2,1.5,17\nABC,6,45.4,111.2,2,1.5,17\n",
     "H1,6,45.4,,2,1.5,17,,,,,,B-TIME: not a number: 1:11.2\n" + std::string(kExampleRow),
     {"card.csv:1: B-TIME: not a number: 1:11.2"},
     1},
    {"Overflow",
     "H,6,1E39,111.2,2,1.5,17\n",
     "H,6,,111.2,2,1.5,17,,,,,,A-TIME: overflow: 1E39\n",
     {"card.csv:1: A-TIME: overflow: 1E39"},
     1},
    {"TypeMismatch",
     "H,6,45.4,111.2,2,1.5,40000%\n",
     "H,6,45.4,111.2,2,1.5,,,,,,,VARIANT: type mismatch: 40000%\n",
     {"card.csv:1: VARIANT: type mismatch: 40000%"},
     1},
    {"ErrorTextQuotedInTheColumn",
     "H,6,45.4,111.2,\"1,2\",1.5,17\n",
     "H,6,45.4,111.2,,1.5,17,,,,,,\"LB1: not a number: 1,2\"\n",
     {"card.csv:1: LB1: not a number: 1,2"},
     1},
    {"BTimeZero",
     "H,6,45.4,0,2,1.5,17\n",
     "H,6,45.4,0,2,1.5,17,,,,,,B-TIME: zero: 0\n",
     {"card.csv:1: B-TIME: zero: 0"},
     1},
    {"DivisionByZeroStopsOnlyItsRow",
     "Z,6,44,146,0,0,17\nABC,6,45.4,111.2,2,1.5,17\n",
     "Z,6,44,146,0,0,17,,,,,,figures: Division by zero: at address 1F3A:01A5\n" + std::string(kExampleRow),
     {"card.csv:1: figures: Division by zero: at address 1F3A:01A5"},
     1},
    {"ShortRow",
     "H,6,45.4\n",
     "H,,,,,,,,,,,,row: too few fields: 3 of 7\n",
     {"card.csv:1: row: too few fields: 3 of 7"},
     1},
    {"LongRow",
     "H,6,45.4,111.2,2,1.5,17,9\n",
     "H,,,,,,,,,,,,row: too many fields: 8 of 7\n",
     {"card.csv:1: row: too many fields: 8 of 7"},
     1},
    {"LineNumbersCountSkippedAndQuotedLines",
     "# c\n\n\"A\nB\",6,45.4,111.2,2,1.5,17\nH,x,45.4,111.2,2,1.5,17\n",
     "\"A\nB\",6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,\nH,,45.4,111.2,2,1.5,17,,,,,,Distance: "
     "not a number: x\n",
     {"card.csv:5: Distance: not a number: x"},
     1},
    {"UnclosedQuote",
     "H,6,45.4,111.2,2,1.5,\"17\n",
     "H,6,45.4,111.2,2,1.5,,,,,,,\"VARIANT: no closing quote: 17\n\"\n",
     {"card.csv:1: VARIANT: no closing quote: 17\n"},
     1},
};

// Pairs every case with both job counts. One job rates on the calling thread without a pipeline;
// four add three threads, whose rows must still come out in file order.
INSTANTIATE_TEST_SUITE_P(Card, CardCases, ::testing::Combine(::testing::ValuesIn(kCardCases),
                                                             ::testing::Values("--jobs=1", "--jobs=4")),
                         [](const auto& info) {
                           // The option text cannot be used as it is, since test names may not
                           // contain dashes or equals signs. A third job count would need its own
                           // suffix here, or it would be named _FourJobs as well and clash.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == "--jobs=1" ? "_OneJob" : "_FourJobs");
                         });

// The three inputs use semicolons, tabs and commas, so the run succeeds only if the separator is
// found afresh for each file. The header appears once in the output, although a.csv has one of its
// own.
TEST(CardRun, FilesInTurnAndTheStandardInput) {
  MemoryCardFiles files;
  files.inputs["a.csv"] = "Horse ID;Distance;A-TIME;B-TIME;LB1;LB2;VARIANT\nABC;6;45.4;111.2;2;1.5;17\n";
  files.inputs["-"] = "ABC\t6\t45.4\t111.2\t2\t1.5\t17\n";
  files.inputs["b.csv"] = "H,x,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"a.csv", "-", "b.csv"}), kSomeNotRated);
  EXPECT_EQ(files.outputs[""], std::string(kHeader) + std::string(kExampleRow) + std::string(kExampleRow) +
                                   "H,,45.4,111.2,2,1.5,17,,,,,,Distance: not a number: x\n");
  EXPECT_EQ(files.reports, std::vector<std::string>{"b.csv:1: Distance: not a number: x"});
  // No file named: the standard input, and its reports say so.
  MemoryCardFiles standardInput;
  standardInput.inputs["-"] = "H,x,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(standardInput, {}), kSomeNotRated);
  EXPECT_EQ(standardInput.reports, std::vector<std::string>{"(standard input):1: Distance: not a number: x"});
}

// The missing file comes first, to show that the run goes on after it. The status is still
// kTrouble, although every row that could be read was rated.
TEST(CardRun, MissingFileIsReportedAndTheOthersRated) {
  MemoryCardFiles files;
  files.inputs["b.csv"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"missing.csv", "b.csv"}), kTrouble);
  EXPECT_EQ(files.outputs[""], std::string(kHeader) + std::string(kExampleRow));
  EXPECT_EQ(files.reports, std::vector<std::string>{"torvanel-card: missing.csv: No such file or directory"});
}

TEST(CardRun, OutputFileAndItsFailures) {
  MemoryCardFiles files;
  files.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"-o", "out.csv", "a.csv"}), kAllRated);
  EXPECT_EQ(files.outputs["out.csv"], std::string(kHeader) + std::string(kExampleRow));
  // With an output file named, not even the header may reach the standard output.
  EXPECT_EQ(files.outputs[""], "");

  MemoryCardFiles forbidden;
  forbidden.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  // The output is opened before the input, so this ends with one report and no rating.
  EXPECT_EQ(runCard(forbidden, {"--output=/forbidden", "a.csv"}), kTrouble);
  EXPECT_EQ(forbidden.reports, std::vector<std::string>{"torvanel-card: /forbidden: Permission denied"});

  // A figure that could not be written is never a success.
  MemoryCardFiles full;
  // The rows themselves are rated without error; the failed write alone must turn the status into
  // kTrouble, with a single report for the whole run.
  full.outputFails = true;
  full.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(full, {"a.csv"}), kTrouble);
  EXPECT_EQ(full.reports,
            std::vector<std::string>{"torvanel-card: standard output: No space left on device"});
}

// One card goes through both formats: an identifier with a tab in it, a row with negative figures,
// and a row refused for its zero B-TIME, which makes both runs end with kSomeNotRated.
TEST(CardRun, TabSeparatedAndTextOutput) {
  MemoryCardFiles files;
  files.inputs["a.csv"] = "\"A\tB\",6,45.4,111.2,2,1.5,17\nX1,6,66,131.2,1,.5,17\nH,6,45.4,0,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"--format", "tsv", "a.csv"}), kSomeNotRated);
  // The tab is the separator here, so the identifier that contains one is quoted. The text format
  // below has no quotes and shows that tab as a space.
  EXPECT_EQ(files.outputs[""],
            "Horse ID\tDistance\tA-TIME\tB-TIME\tLB1\tLB2\tVARIANT\tEPR\tFFR\tTPR\tE%\tS-RATE\terror\n"
            "\"A\tB\"\t6\t45.4\t111.2\t2\t1.5\t17\t90.99999\t81.50002\t172.5\t52\t941\t\n"
            "X1\t6\t66\t131.2\t1\t.5\t17\t-11\t84.50002\t73.50002\t-15\t736\t\n"
            "H\t6\t45.4\t0\t2\t1.5\t17\t\t\t\t\t\tB-TIME: zero: 0\n");
  MemoryCardFiles text;
  text.inputs["a.csv"] = files.inputs["a.csv"];
  // The value is attached to the letter here and was a separate argument above, so both spellings
  // are covered.
  EXPECT_EQ(runCard(text, {"-ftext", "a.csv"}), kSomeNotRated);
  EXPECT_EQ(text.outputs[""],
            "Horse ID   Distance   A-TIME   B-TIME    LB1    LB2 VARIANT       EPR       FFR       TPR    E% "
            "S-RATE error\n"
            "A B               6     45.4    111.2      2    1.5      17  90.99999  81.50002     172.5    52 "
            "   941\n"
            "X1                6       66    131.2      1     .5      17       -11  84.50002  73.50002   -15 "
            "   736\n"
            "H                 6     45.4        0      2    1.5      17                                     "
            "       B-TIME: zero: 0\n");
}

TEST(CardRun, GivenSeparatorOverridesTheGuess) {
  MemoryCardFiles files;
  // Three commas inside the identifier outnumber nothing: the semicolons are the separator.
  files.inputs["a.csv"] = "A,B,C,D,E,F,G,H;6;45.4;111.2;2;1.5;17\n";
  EXPECT_EQ(runCard(files, {"--separator=semicolon", "a.csv"}), kAllRated);
  // The identifier holds commas, so it must be quoted in the csv output even though it needed no
  // quotes in the input.
  EXPECT_EQ(files.outputs[""],
            std::string(kHeader) + "\"A,B,C,D,E,F,G,H\"" + std::string(kExampleRow).substr(3));
  MemoryCardFiles guessed;
  guessed.inputs["a.csv"] = files.inputs["a.csv"];
  // Left to the guess, the same row has seven commas against six semicolons, so the comma is
  // taken. That cuts the row into eight fields where seven are wanted, and it is refused.
  EXPECT_EQ(runCard(guessed, {"a.csv"}), kSomeNotRated);
}

TEST(CardRun, HelpAndVersionGoToTheOutput) {
  MemoryCardFiles help;
  EXPECT_EQ(runCard(help, {"--help"}), kAllRated);
  EXPECT_TRUE(help.outputs[""].starts_with("Usage: torvanel-card [OPTION]... [FILE]...\n"));
  EXPECT_TRUE(help.reports.empty());
  MemoryCardFiles version;
  // No input named ignored.csv is set up, so opening it would give kTrouble; kAllRated shows that
  // --version ends the run before any file is touched.
  EXPECT_EQ(runCard(version, {"--version", "ignored.csv"}), kAllRated);
  EXPECT_TRUE(version.outputs[""].starts_with("torvanel-card (TORVANEL) 1.0.0\n"));
}

struct UsageCase {
  const char* name;
  std::vector<std::string_view> arguments;
  // Without the program's name in front, which the test adds; the second line, pointing to --help,
  // is the same for every case.
  std::string report;
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ReportAndStatusTwo) {
  MemoryCardFiles files;
  // Gives the run something to rate. If a wrong argument were let through, the standard input
  // would be read and rows would appear in the output, which the last check rules out.
  files.inputs["-"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, GetParam().arguments), kTrouble);
  EXPECT_EQ(files.reports, (std::vector<std::string>{"torvanel-card: " + GetParam().report,
                                                     "Try 'torvanel-card --help' for more information."}));
  EXPECT_EQ(files.outputs[""], "");
}

// The job counts probe the digit reader: 0 and 65 lie just outside the range, +2 fails on its
// sign, and the twenty nines, too large for 64 bits, are refused at the third digit without
// overflow. EmptyJobs and JobsWithoutNumber differ in message because --jobs= gives a value that
// happens to be empty, while --jobs gives none.
const UsageCase kUsageCases[] = {
    {"UnknownLong", {"--colour"}, "unrecognized option '--colour'"},
    {"UnknownShort", {"-x"}, "invalid option -- 'x'"},
    {"NoSuchAbbreviation", {"--x"}, "unrecognized option '--x'"},
    {"MissingValue", {"--format"}, "option '--format' requires an argument"},
    {"MissingShortValue", {"-o"}, "option requires an argument -- 'o'"},
    {"BadFormat", {"--format=xml"}, "invalid format 'xml' (csv, tsv or text)"},
    {"BadSeparator", {"-s", "|"}, "invalid separator '|' (comma, semicolon or tab)"},
    {"ValueOnAFlag", {"--print=yes"}, "option '--print' doesn't allow an argument"},
    {"NoJobs", {"-j", "0"}, "invalid number of jobs '0' (1 to 64)"},
    {"JobsNotANumber", {"--jobs=many"}, "invalid number of jobs 'many' (1 to 64)"},
    {"JobsSigned", {"--jobs=+2"}, "invalid number of jobs '+2' (1 to 64)"},
    {"TooManyJobs", {"-j65"}, "invalid number of jobs '65' (1 to 64)"},
    {"FarTooManyJobs", {"-j", "99999999999999999999"}, "invalid number of jobs '99999999999999999999' (1 to 64)"},
    {"JobsWithoutNumber", {"--jobs"}, "option '--jobs' requires an argument"},
    {"EmptyJobs", {"--jobs="}, "invalid number of jobs '' (1 to 64)"},
};

INSTANTIATE_TEST_SUITE_P(Card, UsageErrors, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// In -ps the p is a flag and the s takes the next argument, so the semicolon is not read as a
// file. After the double dash -o is a file name and not an option, and the lone dash is kept as a
// name for rateCard to open as the standard input.
TEST(CardRun, OptionsAbbreviatedBundledAndEnded) {
  const std::string_view arguments[] = {"--form=tsv", "-ps", ";", "-j64", "--", "-o", "-"};
  const ParsedArguments parsed = parseArguments(arguments);
  ASSERT_EQ(parsed.action, ParsedArguments::Action::Rate);
  EXPECT_EQ(parsed.options.format, CardFormat::Tsv);
  EXPECT_TRUE(parsed.options.print);
  EXPECT_EQ(parsed.options.separator, ';');
  EXPECT_EQ(parsed.options.jobs, 64u);
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"-o", "-"}));
  // A shortened name can also take its value from the next argument.
  const std::string_view jobs[] = {"--jo", "3"};
  EXPECT_EQ(parseArguments(jobs).options.jobs, 3u);
  EXPECT_EQ(parseArguments({}).options.jobs, 0u);  // as many as the CPUs allow
}

// The summary lines of the rated rows, and only those, in one job: the
// device is opened once and given back at the end.
TEST(CardRun, PrintSendsEveryRatedRowsSummaryLineInOneOpening) {
  ::torvanel::FakePrinterDevice device;
  PrinterChannel printer(device, "/dev/lp0");
  MemoryCardFiles files;
  // The middle row fails with a division by zero, so it must leave no trace on the printer and
  // makes the status kSomeNotRated.
  files.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\nZ,6,44,146,0,0,17\nDEF,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"--print", "a.csv"}, &printer), kSomeNotRated);
  EXPECT_EQ(device.allBytes(), std::string(::torvanel::testing::kSummaryLine) + "  ID DEF" +
                                   std::string(::torvanel::testing::kFiguresPart));
  // One session for two lines shows that the printer was not closed and opened again between rows.
  EXPECT_EQ(device.sessions.size(), 1u);
  EXPECT_FALSE(device.isOpen());
  EXPECT_FALSE(printer.isOpen());
}

// The printer is handed over all the same, to show that the --print option decides and not the
// presence of a printer.
TEST(CardRun, WithoutPrintNothingReachesThePrinter) {
  ::torvanel::FakePrinterDevice device;
  PrinterChannel printer(device, "/dev/lp0");
  MemoryCardFiles files;
  files.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\n";
  EXPECT_EQ(runCard(files, {"a.csv"}, &printer), kAllRated);
  EXPECT_TRUE(device.sessions.empty());
}

// A printer failure is reported once, the rest of the card is still rated
// and written, and the status says that not all went well.
TEST(CardRun, PrinterFailureReportedOnceAndTheCardStillComplete) {
  ::torvanel::FakePrinterDevice device;
  // A channel with an empty device name, on which the first summary line fails.
  PrinterChannel none(device, "");
  MemoryCardFiles files;
  files.inputs["a.csv"] = "ABC,6,45.4,111.2,2,1.5,17\nDEF,6,45.4,111.2,2,1.5,17\n";
  // Both rows are rated, so the status 1 comes from the printer alone.
  EXPECT_EQ(runCard(files, {"-p", "a.csv"}, &none), kSomeNotRated);
  EXPECT_EQ(files.outputs[""],
            std::string(kHeader) + std::string(kExampleRow) + "DEF" + std::string(kExampleRow).substr(3));
  // A single report for two rows: after the first failure neither the second row nor the close at
  // the end adds another.
  EXPECT_EQ(files.reports, std::vector<std::string>{"torvanel-card: printer: Device unavailable"});
}

}  // namespace
}  // namespace torvanel::card
