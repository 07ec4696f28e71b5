// torvanel-card as a user meets it: the executable with real files, its
// reports and exit status; its figures against those of redirected torvanel
// runs over the same running lines; and --print through the printer lookup
// of torvanel, to a pseudo-terminal at the printer's path and to a private
// print queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/answer_file.h"
#include "tests/command_runner.h"
#include "tests/print_scheduler.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"
#include "tests/tools/extreme_lines.h"

namespace torvanel {
namespace {

using testing::CommandResult;
using testing::runCommand;
using testing::TemporaryDirectory;

constexpr std::string_view kExampleRow = "ABC,6,45.4,111.2,2,1.5,17\n";

std::string writeFile(const TemporaryDirectory& directory, const std::string& name, std::string_view bytes) {
  const std::string path = (directory.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

CommandResult runCard(std::vector<std::string> arguments, std::string_view input = {}) {
  arguments.insert(arguments.begin(), TORVANEL_CARD_EXECUTABLE);
  return runCommand(arguments, input);
}

std::vector<std::string> splitLines(std::string_view text, std::string_view end) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t at = text.find(end);
    lines.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + end.size());
  }
  return lines;
}

std::vector<std::string> splitFields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

// The standard error of a run, as its lines.
std::vector<std::string> reports(const CommandResult& result) { return splitLines(result.errors, "\n"); }

TEST(CardProgram, FileNameLineFieldReasonAndTextOnStandardError) {
  TemporaryDirectory directory;
  const std::string card = writeFile(
      directory, "card.csv",
      "Horse "
      "ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT\nH1,6,45.4,1:11.2,2,1.5,17\nABC,6,45.4,111.2,2,1.5,17\n");
  const CommandResult result = runCard({card});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(reports(result), std::vector<std::string>{card + ":2: B-TIME: not a number: 1:11.2"});
  const std::vector<std::string> rows = splitLines(result.output, "\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], "H1,6,45.4,,2,1.5,17,,,,,,B-TIME: not a number: 1:11.2");
  EXPECT_EQ(rows[2], "ABC,6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,");
}

TEST(CardProgram, ExitStatusOfEachKindOfRun) {
  TemporaryDirectory directory;
  const std::string good = writeFile(directory, "good.csv", kExampleRow);
  const std::string bad = writeFile(directory, "bad.csv", "Z,6,44,146,0,0,17\n");
  const std::string unreadable = (directory.path() / "folder").string();
  std::filesystem::create_directory(unreadable);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string input = {};
  };
  const Case cases[] = {
      {{good}, 0},
      {{}, 0, std::string(kExampleRow)},
      {{"-"}, 1, "Z,6,44,146,0,0,17\n"},
      {{good, bad}, 1},
      {{good, (directory.path() / "missing.csv").string()}, 2},
      {{unreadable, good}, 2},
      {{"--format=yaml", good}, 2},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Case& c : cases) {
    const CommandResult result = runCard(c.arguments, c.input);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, c.status) << ::testing::PrintToString(c.arguments) << result.errors;
  }
}

// The system's reason with the file's name; the other files are still rated.
TEST(CardProgram, UnreadableFilesReportTheSystemsReason) {
  TemporaryDirectory directory;
  const std::string good = writeFile(directory, "good.csv", kExampleRow);
  const std::string missing = (directory.path() / "missing.csv").string();
  const std::string folder = directory.path().string();
  const CommandResult result = runCard({missing, folder, good});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(reports(result),
            (std::vector<std::string>{"torvanel-card: " + missing + ": No such file or directory",
                                      "torvanel-card: " + folder + ": Is a directory"}));
  EXPECT_TRUE(result.output.ends_with("ABC,6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,\n"));
}

TEST(CardProgram, OutputThatCannotBeWrittenIsNoSuccess) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  TemporaryDirectory directory;
  const std::string good = writeFile(directory, "good.csv", kExampleRow);
  const CommandResult result = runCard({"-o", "/dev/full", good});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(reports(result), std::vector<std::string>{"torvanel-card: /dev/full: No space left on device"});
  const CommandResult folder = runCard({"--output", directory.path().string(), good});
  EXPECT_EQ(folder.exitStatus, 2);
  EXPECT_EQ(reports(folder),
            std::vector<std::string>{"torvanel-card: " + directory.path().string() + ": Is a directory"});
}

TEST(CardProgram, HelpAndVersionAsGnuProgramsHaveThem) {
  const CommandResult help = runCard({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: torvanel-card [OPTION]... [FILE]...\n")) << help.output;
  EXPECT_NE(help.output.find("--separator=SEP"), std::string::npos);
  EXPECT_EQ(help.errors, "");
  const CommandResult version = runCard({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(splitLines(version.output, "\n").front(), "torvanel-card (TORVANEL) 1.0.0");
  const CommandResult wrong = runCard({"--frobnicate"});
  EXPECT_EQ(wrong.exitStatus, 2);
  EXPECT_EQ(wrong.output, "");
  EXPECT_EQ(reports(wrong), (std::vector<std::string>{"torvanel-card: unrecognized option '--frobnicate'",
                                                      "Try 'torvanel-card --help' for more information."}));
}

// What a redirected torvanel run shows of one calculation, as number texts
// without the sign position's blank: the echoed entries and the figures.
struct ShownCalculation {
  std::vector<std::string> entries;  // Distance, A-TIME, B-TIME, LB1, LB2
  std::vector<std::string> figures;  // EPR, FFR, TPR, E%, S-RATE
};

// The number right after `label` on `line` (after any blanks).
std::string numberAfter(const std::string& line, std::string_view label, std::size_t from = 0) {
  std::size_t at = line.find(label, from);
  if (at == std::string::npos) return "(no " + std::string(label) + ")";
  at = line.find_first_not_of(' ', at + label.size());
  return line.substr(at, line.find(' ', at) - at);
}

std::vector<ShownCalculation> shownCalculations(const std::string& screens) {
  std::vector<ShownCalculation> shown;
  ShownCalculation current;
  for (const std::string& line : splitLines(screens, "\r\n")) {
    if (line.starts_with("TIMES ")) {
      current = {};
      const std::string aTime = numberAfter(line, "TIMES ");
      const std::size_t after = line.find(aTime, 6) + aTime.size();
      current.entries = {"", aTime, numberAfter(line, " ", after)};
    } else if (line.starts_with("LENGTHS ")) {
      const std::string lb1 = numberAfter(line, "LENGTHS ");
      const std::size_t after = line.find(lb1, 8) + lb1.size();
      current.entries[0] = numberAfter(line, "DISTANCE ");
      current.entries.push_back(lb1);
      current.entries.push_back(numberAfter(line, " ", after));
    } else if (line.starts_with("EPR ")) {
      current.figures = {numberAfter(line, "EPR "), numberAfter(line, "FFR")};
    } else if (line.starts_with("TPR")) {
      current.figures.push_back(numberAfter(line, "TPR"));
      current.figures.push_back(numberAfter(line, " E%"));
      current.figures.push_back(numberAfter(line, " S-RATE"));
      shown.push_back(current);
    }
  }
  return shown;
}

struct CardLine {
  std::string distance, aTime, bTime, lb1, lb2, variant;
};

std::string cardOf(const std::vector<CardLine>& lines) {
  std::string card;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CardLine& l = lines[i];
    card += "C" + std::to_string(i + 1) + "," + l.distance + "," + l.aTime + "," + l.bTime + "," + l.lb1 +
            "," + l.lb2 + "," + l.variant + "\n";
  }
  return card;
}

// The card's rows after its header, as fields.
std::vector<std::vector<std::string>> cardRows(const std::string& output) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : splitLines(output, "\n")) {
    if (!line.empty()) rows.push_back(splitFields(line));
  }
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

// Every figure and every echoed entry the card writes is the number text
// the program shows for the same typed entries.
void expectSameFigures(std::string_view answers, const std::vector<CardLine>& lines, std::string_view jobs) {
  const CommandResult program = runCommand({TORVANEL_EXECUTABLE}, answers, std::chrono::minutes(3));
  ASSERT_TRUE(program.succeeded());
  const std::vector<ShownCalculation> shown = shownCalculations(program.output);
  ASSERT_EQ(shown.size(), lines.size());
  const CommandResult card =
      runCommand({TORVANEL_CARD_EXECUTABLE, std::string(jobs)}, cardOf(lines), std::chrono::minutes(3));
  EXPECT_EQ(card.exitStatus, 0) << card.errors.substr(0, 2000);
  const std::vector<std::vector<std::string>> rows = cardRows(card.output);
  ASSERT_EQ(rows.size(), lines.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < rows.size() && mismatches < 10; ++i) {
    ASSERT_EQ(rows[i].size(), 13u) << i;
    const std::vector<std::string> entries(rows[i].begin() + 1, rows[i].begin() + 6);
    const std::vector<std::string> figures(rows[i].begin() + 7, rows[i].begin() + 12);
    if (entries != shown[i].entries || figures != shown[i].figures) {
      ++mismatches;
      ADD_FAILURE() << "calculation " << i + 1 << ": card " << ::testing::PrintToString(rows[i])
                    << ", program " << ::testing::PrintToString(shown[i].entries) << " "
                    << ::testing::PrintToString(shown[i].figures);
    }
  }
}

// The figures with one job, with four (three threads rating rows) and with
// eight (six rating, one writing).
class CardJobs : public ::testing::TestWithParam<std::string_view> {};

std::string jobsName(const ::testing::TestParamInfo<std::string_view>& info) {
  return info.param == "--jobs=1" ? "OneJob" : info.param == "--jobs=4" ? "FourJobs" : "EightJobs";
}

TEST_P(CardJobs, BenchmarkRunningLinesGiveTheProgramsFigures) {
  constexpr std::size_t kCalculations = 10000;
  std::vector<CardLine> lines;
  for (std::size_t i = 0; i < kCalculations; ++i) {
    const bench::RunningLine& l = bench::kRunningLines[i % bench::kRunningLineCount];
    lines.push_back({l.distance, l.aTime, l.bTime, l.lb1, l.lb2, l.variant});
  }
  expectSameFigures(bench::answerFile(kCalculations), lines, GetParam());
}

TEST_P(CardJobs, ExtremeNumbersGiveTheProgramsFigures) {
  const extreme::ExtremeRun run = extreme::makeExtremeRun();
  ASSERT_EQ(run.lines.size(), 3000u);
  std::vector<CardLine> lines;
  for (const extreme::TypedLine& l : run.lines)
    lines.push_back({l.distance, l.aTime, l.bTime, l.lb1, l.lb2, l.variant});
  expectSameFigures(run.answers, lines, GetParam());
}

// Each point at which the figures fail: the program's report names the
// error and its address, and the card's row gives the same two.
TEST_P(CardJobs, EveryArithmeticFailureIsTheProgramsFailure) {
  const extreme::ExtremeRun run = extreme::makeExtremeRun();
  ASSERT_GT(run.failures.size(), 10u);
  std::vector<CardLine> lines;
  std::vector<std::string> expected;
  for (const auto& [name, failing] : run.failures) {
    const extreme::TypedLine& l = failing.line;
    lines.push_back({l.distance, l.aTime, l.bTime, l.lb1, l.lb2, l.variant});
    const CommandResult program = runCommand({TORVANEL_EXECUTABLE}, failing.answers);
    const std::string report = splitLines(program.output, "\r\n").back();
    const std::string_view inModule = " in module TORVANEL at address ";
    const std::size_t at = report.find(inModule);
    ASSERT_NE(at, std::string::npos) << name << ": " << report;
    expected.push_back("figures: " + report.substr(0, at) + ": at address " +
                       report.substr(at + inModule.size()));
  }
  const CommandResult card = runCommand({TORVANEL_CARD_EXECUTABLE, std::string(GetParam())}, cardOf(lines));
  EXPECT_EQ(card.exitStatus, 1);
  const std::vector<std::vector<std::string>> rows = cardRows(card.output);
  ASSERT_EQ(rows.size(), lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].back(), expected[i]) << "row " << i + 1;
    EXPECT_EQ(reports(card)[i], "(standard input):" + std::to_string(i + 1) + ": " + expected[i]);
  }
}

// A folder between the files: its read fails, after the rows before it
// and before those after it, also when the rows are rated on threads.
TEST_P(CardJobs, UnreadableFileBetweenOthersInItsPlace) {
  TemporaryDirectory directory;
  std::string before;
  std::string after;
  std::vector<std::string> expected;
  const std::string first = (directory.path() / "first.csv").string();
  const std::string last = (directory.path() / "last.csv").string();
  const std::string folder = directory.path().string();
  for (std::size_t i = 1; i <= 3000; ++i) {
    const bool refused = i % 250 == 0;
    const std::string row = "H" + std::to_string(i) + (refused ? ",6,45.4,111.2,2,1.5,x\n" : ",6,45.4,111.2,2,1.5,17\n");
    before += row;
    after += row;
    if (refused) expected.push_back(first + ":" + std::to_string(i) + ": VARIANT: not a number: x");
  }
  expected.push_back("torvanel-card: " + folder + ": Is a directory");
  for (std::size_t i = 250; i <= 3000; i += 250) {
    expected.push_back(last + ":" + std::to_string(i) + ": VARIANT: not a number: x");
  }
  writeFile(directory, "first.csv", before);
  writeFile(directory, "last.csv", after);
  const CommandResult result = runCard({std::string(GetParam()), first, folder, last});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(reports(result), expected);
  EXPECT_EQ(cardRows(result.output).size(), 6000u);
}

// Many short files: the first block of each is rated on the main thread
// (its first row may be a row of names), between blocks rated on threads,
// and the threads wait for work in between. Every row comes out, in order,
// in each of the runs: a rating thread that stopped while it was still
// needed (it once did, woken for a block just as the main thread took its
// own) left the rest of the card waiting for ever.
TEST_P(CardJobs, ManyShortFilesAreEachRatedWhole) {
  constexpr std::size_t kFiles = 400;
  constexpr std::size_t kRowsEach = 3;
  TemporaryDirectory directory;
  std::vector<std::string> command{TORVANEL_CARD_EXECUTABLE, std::string(GetParam())};
  for (std::size_t file = 1; file <= kFiles; ++file) {
    std::string rows;
    for (std::size_t row = 1; row <= kRowsEach; ++row) {
      rows += "F" + std::to_string(file) + "R" + std::to_string(row) + ",6,45.4,111.2,2,1.5,17\n";
    }
    command.push_back(writeFile(directory, "f" + std::to_string(file) + ".csv", rows));
  }
  for (int run = 1; run <= 10; ++run) {
    const CommandResult result = runCommand(command, {}, std::chrono::seconds(60));
    ASSERT_FALSE(result.timedOut) << "run " << run << " never finished";
    ASSERT_EQ(result.exitStatus, 0) << "run " << run << ": " << result.errors.substr(0, 500);
    const std::vector<std::vector<std::string>> rows = cardRows(result.output);
    ASSERT_EQ(rows.size(), kFiles * kRowsEach) << "run " << run;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string id = "F" + std::to_string(i / kRowsEach + 1) + "R" + std::to_string(i % kRowsEach + 1);
      ASSERT_EQ(rows[i].front(), id) << "run " << run << ", row " << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CardProgram, CardJobs, ::testing::Values("--jobs=1", "--jobs=4", "--jobs=8"), jobsName);

// The card's summary lines, as a printed answer of each would send them.
constexpr std::string_view kPrintCard =
    "Horse ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT\n"
    "ABC,6,45.4,111.2,2,1.5,17\n"
    "Z,6,44,146,0,0,17\n"
    "X1,6,66,131.2,1,.5,17\n";
const std::string kPrintedLines =
    std::string(testing::kSummaryLine) + "  ID X1 EPR-11  FFR 84.50002  TPR 73.50002  E%-15  SR 736 \r\n";

class CardPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = testing::printerlessRunUnavailable({.printerDevice = "/dev/pts/0"});
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  }
};

// What a pseudo-terminal printer received, once `expected` bytes or nothing
// more came.
std::string printedOn(int master, std::size_t expected) {
  std::string printed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (printed.size() < expected && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[4096];
    const ssize_t count = ::read(master, bytes, sizeof bytes);
    if (count <= 0) break;
    printed.append(bytes, static_cast<std::size_t>(count));
  }
  return printed;
}

// A pseudo-terminal stands at /dev/lp0, where torvanel's lookup finds the
// printer: the card's summary lines reach it, and nothing else, also when
// the standard output was closed by the parent (the printer must not take
// its place and receive the figures).
TEST_F(CardPrinting, ToAPseudoTerminalPrinter) {
  const std::vector<std::string> commands[] = {
      {TORVANEL_CARD_EXECUTABLE, "--print"},
      {"sh", "-c", "exec \"$0\" --print >&-", TORVANEL_CARD_EXECUTABLE},
  };
  for (const std::vector<std::string>& command : commands) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const CommandResult result = testing::runWithoutPrinterDevice(
        {.input = std::string(kPrintCard), .command = command, .printerDevice = ::ttyname(slave)});
    ASSERT_NE(result.exitStatus, testing::kNoPrivateDevices) << result.errors;
    EXPECT_EQ(result.exitStatus, 1) << result.errors;  // the row that divides by zero
    EXPECT_EQ(printedOn(master, kPrintedLines.size()), kPrintedLines) << command.back();
    // Nothing more follows the lines.
    pollfd more{master, POLLIN, 0};
    EXPECT_EQ(::poll(&more, 1, 200), 0);
    EXPECT_EQ(reports(result), std::vector<std::string>{
                                   "(standard input):3: figures: Division by zero: at address 1F3A:01A5"});
    ::close(slave);
    ::close(master);
  }
}

TEST_F(CardPrinting, NoPrinterIsReportedOnceAndTheCardStillWritten) {
  const CommandResult result =
      testing::runWithoutPrinterDevice({.input = std::string(kPrintCard) + std::string(kExampleRow),
                                        .command = {TORVANEL_CARD_EXECUTABLE, "-p"}});
  ASSERT_NE(result.exitStatus, testing::kNoPrivateDevices) << result.errors;
  EXPECT_EQ(result.exitStatus, 1);
  const std::vector<std::string> lines = reports(result);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "torvanel-card: printer: Device unavailable"), 1)
      << result.errors;
  EXPECT_EQ(cardRows(result.output).size(), 4u);
}

// No printer device: the whole card is one job on the print queue.
TEST_F(CardPrinting, ToThePrintQueueAsOneJob) {
  if (testing::PrintScheduler::daemonPath().empty()) GTEST_SKIP() << "cupsd is not installed (cups-daemon)";
  testing::PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result =
      testing::runWithoutPrinterDevice({.input = std::string(kPrintCard),
                                        .environment = scheduler.clientEnvironment(),
                                        .command = {TORVANEL_CARD_EXECUTABLE, "--print"}});
  ASSERT_NE(result.exitStatus, testing::kNoPrivateDevices) << result.errors;
  EXPECT_EQ(result.exitStatus, 1) << result.errors;
  const std::vector<testing::CapturedJob> jobs = scheduler.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "TORVANEL");
  EXPECT_EQ(jobs[0].format, "text/plain");
  EXPECT_EQ(jobs[0].bytes, kPrintedLines);
  EXPECT_EQ(splitLines(scheduler.jobList(), "\n").size(), 1u) << scheduler.jobList();
}

}  // namespace
}  // namespace torvanel
