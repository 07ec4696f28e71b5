// Printed answers on a machine with no printer device, through the real
// program and a real CUPS scheduler of the test's own: each answer arrives
// as one job holding exactly the printer's bytes, and each way the queue
// can fail ends the run with its run error.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <ostream>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/print_scheduler.h"
#include "tests/process_runner.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"

namespace torvanel {
namespace {

using testing::CapturedJob;
using testing::CommandResult;
using testing::kFiguresPart;
using testing::kPrintedAnswer;
using testing::kSummaryLine;
using testing::printedAnswerFor;
using testing::PrintScheduler;


class PrintQueueRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PrintScheduler::daemonPath().empty()) {
      GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon): "
                      "the print-queue runs need a real scheduler";
    }
    const std::string unavailable = testing::printerlessRunUnavailable({});
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  }

  static CommandResult run(const PrintScheduler& scheduler, std::string_view answers,
                           std::vector<std::string> extraEnvironment = {},
                           std::string hiddenFile = {}) {
    testing::PrinterlessRun run{.input = std::string(answers),
                                .environment = scheduler.clientEnvironment(),
                                .hiddenFile = std::move(hiddenFile)};
    run.environment.insert(run.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    CommandResult result = testing::runWithoutPrinterDevice(run);
    EXPECT_NE(result.exitStatus, testing::kNoPrivateDevices)
        << "no private /dev could be made: " << result.errors;
    EXPECT_TRUE(result.succeeded()) << result.errors;
    return result;
  }

  static void expectJob(const CapturedJob& job, std::string_view bytes) {
    EXPECT_EQ(job.title, "TORVANEL");
    EXPECT_EQ(job.copies, "1");
    EXPECT_EQ(job.format, "text/plain");
    EXPECT_EQ(job.bytes, bytes);
  }
};

TEST_F(PrintQueueRun, TheWorkedExampleIsOneJob) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, kPrintedAnswer);
  EXPECT_TRUE(result.output.ends_with("END\r\n")) << result.output;
  const std::vector<CapturedJob> jobs = scheduler.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  expectJob(jobs[0], kSummaryLine);
}

TEST_F(PrintQueueRun, TwoPrintedAnswersAreTwoJobs) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const std::string answers = printedAnswerFor("ABC") + "3\n" + printedAnswerFor("DEF") + "2\n";
  const CommandResult result = run(scheduler, answers);
  EXPECT_TRUE(result.output.ends_with("END\r\n")) << result.output;
  const std::vector<CapturedJob> jobs = scheduler.jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  expectJob(jobs[0], kSummaryLine);
  expectJob(jobs[1], "  ID DEF" + std::string(kFiguresPart));
}

// 80 characters do not fit after "  ID ": the identifier takes a printed line
// of its own, which wraps at once, and the figures follow on a third.
TEST_F(PrintQueueRun, EightyCharacterIdentifierArrivesWrapped) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  std::string id;
  for (int i = 0; i < 80; ++i) id += static_cast<char>('A' + i % 26);
  run(scheduler, printedAnswerFor(id) + "2\n");
  const std::vector<CapturedJob> jobs = scheduler.jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  expectJob(jobs[0], "  ID \r\n" + id + "\r\n" + std::string(kFiguresPart));
}

// A failure of the figures comes before the summary line: no job at all.
TEST_F(PrintQueueRun, ArithmeticFailureSendsNoJob) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, testing::kPrintedAnswerFailingFigures);
  EXPECT_TRUE(testing::endsWithFailureReport(result.output, "Division by zero")) << result.output;
  EXPECT_EQ(scheduler.jobList(), "");
  EXPECT_TRUE(scheduler.jobs().empty());
}

// The scheduler goes away while "Press ENTER to continue" waits with the job
// open: the job cannot be finished, and that is reported when the answer
// is closed, so a lost answer never looks printed.
TEST_F(PrintQueueRun, JobLostBeforeItIsFinishedIsReportedAtTheClose) {
  if (::access("/dev/lp0", F_OK) == 0 || ::access("/dev/usb/lp0", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a printer device, which would take the answer";
  }
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  // The program driven through pipes inherits this test process's settings.
  for (const std::string& variable : scheduler.clientEnvironment()) {
    const std::size_t equals = variable.find('=');
    ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  testing::PipedProgram program;
  std::string answers = printedAnswerFor("ABC");
  answers.pop_back();  // all but the Enter at "Press ENTER to continue"
  program.send(answers);
  ASSERT_TRUE(program.waitForTail("Press ENTER to continue ? ")) << program.output();
  scheduler.stop();
  program.send("\n");
  EXPECT_EQ(program.finish(), 0);
  EXPECT_TRUE(testing::endsWithFailureReport(program.output(), "Device fault")) << program.output();
}

enum class QueueState { NoDefaultDestination, Rejecting, Stopped, NoLibrary };

struct QueueFailureCase {
  const char* name;
  QueueState state;
  std::string_view message;
};

void PrintTo(const QueueFailureCase& c, std::ostream* out) { *out << c.name; }

class PrintQueueFailure : public PrintQueueRun,
                          public ::testing::WithParamInterface<QueueFailureCase> {};

TEST_P(PrintQueueFailure, EndsTheRunWithItsError) {
  const QueueFailureCase& c = GetParam();
  PrintScheduler scheduler(c.state != QueueState::NoDefaultDestination);
  ASSERT_EQ(scheduler.startFailure(), "");
  if (c.state == QueueState::Rejecting) {
    ASSERT_TRUE(scheduler.rejectJobs());
  }
  if (c.state == QueueState::Stopped) scheduler.stop();
  std::string library;
  if (c.state == QueueState::NoLibrary) {
    library = testing::installedLibrary("libcups.so.2");
    ASSERT_NE(library, "") << "libcups.so.2 is not installed";
    const std::string unavailable = testing::printerlessRunUnavailable({.hiddenFile = library});
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  }
  const CommandResult result = run(scheduler, kPrintedAnswer, {}, library);
  EXPECT_TRUE(testing::endsWithFailureReport(result.output, c.message)) << result.output;
  EXPECT_TRUE(scheduler.jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachState, PrintQueueFailure,
    ::testing::Values(
        QueueFailureCase{"NoDefaultDestination", QueueState::NoDefaultDestination,
                         "Device unavailable"},
        QueueFailureCase{"Rejecting", QueueState::Rejecting, "Device fault"},
        QueueFailureCase{"SchedulerStopped", QueueState::Stopped, "Device unavailable"},
        // A machine without the print library has no print queue.
        QueueFailureCase{"NoLibrary", QueueState::NoLibrary, "Device unavailable"}),
    [](const ::testing::TestParamInfo<QueueFailureCase>& info) { return info.param.name; });

// The print library costs nothing until a byte is printed: the dynamic
// loader's own record of the libraries it loads shows when it comes in.
struct LoadCase {
  const char* name;
  std::string_view answers;
  bool loaded;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class PrintLibraryLoad : public PrintQueueRun, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(PrintLibraryLoad, OnlyByThePrintedLine) {
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, GetParam().answers, {"LD_DEBUG=libs"});
  EXPECT_NE(result.errors.find("libc.so.6"), std::string::npos) << "the loader said nothing";
  EXPECT_EQ(result.errors.find("libcups") != std::string::npos, GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    EachRun, PrintLibraryLoad,
    ::testing::Values(
        LoadCase{"ScreenAnswer", "2\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n", false},
        LoadCase{"PrintedAnswerFailingBeforeItsLine", testing::kPrintedAnswerFailingFigures,
                 false},
        LoadCase{"PrintedAnswer", kPrintedAnswer, true}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace torvanel
