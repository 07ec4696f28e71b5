// torvanel.exe printing under wine: wine's spooler hands each document to
// the system's CUPS scheduler, here a scheduler of the test's own whose one
// destination keeps every job. The printed answer must arrive as one job
// titled TORVANEL, byte for byte, and each of a run's printed answers as a
// job of its own; no default printer and a queue that rejects jobs must
// give the run errors they give on Windows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"
#include "tests/print_scheduler.h"
#include "tests/printed_answers_cases.h"
#include "tests/printed_example.h"

namespace torvanel {
namespace {

using testing::CommandResult;
using testing::PrintScheduler;

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

class WineSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fromEnvironment("TORVANEL_WINE").empty()) << "TORVANEL_WINE is not set";
    ASSERT_FALSE(PrintScheduler::daemonPath().empty()) << "cupsd is not installed (cups-daemon)";
  }

  // A whole redirected run of torvanel.exe with the scheduler as the
  // system's CUPS.
  static CommandResult run(const PrintScheduler& scheduler, std::string_view answers) {
    std::vector<std::string> command{"env"};
    for (const std::string& setting : scheduler.clientEnvironment()) command.push_back(setting);
    command.push_back("WINEPREFIX=" + fromEnvironment("WINEPREFIX"));
    command.push_back(fromEnvironment("TORVANEL_WINE"));
    command.push_back(fromEnvironment("TORVANEL_WINDOWS_EXE"));
    const CommandResult result = testing::runCommand(command, answers);
    EXPECT_TRUE(result.succeeded()) << result.errors;
    return result;
  }
};

TEST_F(WineSpooler, TheWorkedExampleIsOneJobTitledTorvanel) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, testing::kPrintedAnswer);
  EXPECT_TRUE(result.output.ends_with("END\r\n")) << result.output;
  const std::vector<testing::CapturedJob> jobs = scheduler.jobs(1);
  ASSERT_EQ(jobs.size(), 1u) << scheduler.jobList();
  EXPECT_EQ(jobs[0].title, "TORVANEL");
  EXPECT_EQ(jobs[0].bytes, testing::kSummaryLine);
}

class WineSpoolerAnswers : public WineSpooler,
                           public ::testing::WithParamInterface<testing::PrintedAnswersCase> {};

// Each printed answer of a run reaches the scheduler as a job of its own.
TEST_P(WineSpoolerAnswers, EachIsAJobOfItsOwn) {
  const testing::PrintedAnswersCase& c = GetParam();
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, testing::runAnswersFor(c));
  EXPECT_TRUE(result.output.ends_with("END\r\n")) << result.output;
  const std::vector<testing::CapturedJob> jobs = scheduler.jobs(c.printed.size());
  ASSERT_EQ(jobs.size(), c.printed.size()) << scheduler.jobList();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].title, "TORVANEL") << "answer " << i + 1;
    EXPECT_EQ(jobs[i].bytes, c.printed[i]) << "answer " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WineSpoolerAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

TEST_F(WineSpooler, ARejectingQueueIsADeviceFault) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  ASSERT_TRUE(scheduler.rejectJobs());
  const CommandResult result = run(scheduler, testing::kPrintedAnswer);
  EXPECT_NE(result.output.find("Device fault in module TORVANEL"), std::string::npos) << result.output;
  EXPECT_TRUE(scheduler.jobs().empty());
}

// Wine keeps the printers it has once found in its own registry (and makes
// one of them the default), so a machine without a default printer is a
// wine folder of its own that has never seen a print server.
TEST_F(WineSpooler, NoDefaultPrinterIsDeviceUnavailable) {
  testing::TemporaryDirectory directory;
  const std::vector<std::string> command{"env",
                                         "CUPS_SERVER=" + (directory.path() / "none.sock").string(),
                                         "WINEPREFIX=" + (directory.path() / "wine").string(),
                                         fromEnvironment("TORVANEL_WINE"),
                                         fromEnvironment("TORVANEL_WINDOWS_EXE")};
  const CommandResult result = testing::runCommand(command, testing::kPrintedAnswer);
  EXPECT_TRUE(result.succeeded()) << result.errors;
  EXPECT_NE(result.output.find("Device unavailable in module TORVANEL"), std::string::npos)
      << result.output;
  // The folder's own wine server goes with it.
  const std::filesystem::path server =
      std::filesystem::path(fromEnvironment("TORVANEL_WINE")).parent_path() / "wineserver64";
  testing::runCommand({"env", "WINEPREFIX=" + (directory.path() / "wine").string(), server.string(), "-w"});
}

}  // namespace
}  // namespace torvanel
