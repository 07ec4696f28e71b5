// Printed answers on a machine with no printer device, through the real
// program and a real CUPS scheduler of the test's own: each answer arrives
// as one job holding exactly the printer's bytes, and each way the queue
// can fail ends the run with its run error.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/posix/print_queue_cups.h"
#include "console/print_queue.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "tests/in_process_run.h"
#include "tests/print_scheduler.h"
#include "tests/printed_answers_cases.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"
#include "tests/process_runner.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::CapturedJob;
using testing::CommandResult;
using testing::kFiguresPart;
using testing::kPrintedAnswer;
using testing::kSummaryLine;
using testing::printedAnswerFor;
using testing::PrintScheduler;
using Clock = std::chrono::steady_clock;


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

class PrintQueueRunAnswers : public PrintQueueRun,
                             public ::testing::WithParamInterface<testing::PrintedAnswersCase> {};

TEST_P(PrintQueueRunAnswers, EachIsAJobOfItsOwn) {
  const testing::PrintedAnswersCase& c = GetParam();
  PrintScheduler scheduler;
  ASSERT_EQ(scheduler.startFailure(), "");
  const CommandResult result = run(scheduler, testing::runAnswersFor(c));
  EXPECT_TRUE(result.output.ends_with("END\r\n")) << result.output;
  const std::vector<CapturedJob> jobs = scheduler.jobs(c.printed.size());
  ASSERT_EQ(jobs.size(), c.printed.size()) << scheduler.jobList();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i + 1));
    expectJob(jobs[i], c.printed[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PrintQueueRunAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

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

// A scheduler of the test's own whose settings are this process's, for a
// print queue driven in process or a program started from here on this
// machine's own /dev: a program started from here inherits them, and the
// print library, in process, takes them up afresh (it keeps the server it
// found first). Only where no printer device would take the answer first.
class SchedulerOfThisProcess : public PrintQueueRun {
 protected:
  void SetUp() override {
    PrintQueueRun::SetUp();
    if (IsSkipped()) return;
    if (testing::printerDeviceHere()) {
      GTEST_SKIP() << "this machine has a printer device, which would take the answer";
    }
    scheduler_.emplace();
    ASSERT_EQ(scheduler_->startFailure(), "");
    for (const std::string& variable : scheduler_->clientEnvironment()) {
      const std::size_t equals = variable.find('=');
      ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    if (void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL)) {
      using SetServer = void (*)(const char*);
      if (auto setServer = reinterpret_cast<SetServer>(::dlsym(library, "cupsSetServer"))) {
        setServer(nullptr);
      }
      ::dlclose(library);
    }
  }

  PrintScheduler& scheduler() { return *scheduler_; }

 private:
  std::optional<PrintScheduler> scheduler_;
};

// The program on pipes with the printed answer of the worked example typed
// up to "Press ENTER to continue": its summary line sent, its job open on
// the scheduler, the Enter that ends the answer still to come.
class JobOpenAtThePause : public SchedulerOfThisProcess {
 protected:
  void SetUp() override {
    SchedulerOfThisProcess::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    program_.emplace();
    std::string answers = printedAnswerFor("ABC");
    answers.pop_back();  // all but the Enter at "Press ENTER to continue"
    program_->send(answers);
    ASSERT_TRUE(program_->waitForTail("Press ENTER to continue ? ")) << program_->output();
    ASSERT_TRUE(scheduler().waitForJobs("not-completed", 1)) << scheduler().jobDetails();
  }

  testing::PipedProgram& program() { return *program_; }

 private:
  std::optional<testing::PipedProgram> program_;
};

// The scheduler goes away while "Press ENTER to continue" waits with the job
// open: the job cannot be finished, and that is reported when the answer
// is closed, so a lost answer never looks printed.
TEST_F(JobOpenAtThePause, JobLostBeforeItIsFinishedIsReportedAtTheClose) {
  scheduler().stop();
  program().send("\n");
  EXPECT_EQ(program().finish(), 0);
  EXPECT_TRUE(testing::endsWithFailureReport(program().output(), "Device fault")) << program().output();
}

// `cancel` on the job while "Press ENTER to continue" waits: the scheduler
// still takes the rest of the document, but the answer will never print.
TEST_F(JobOpenAtThePause, JobCancelledWhileOpenIsDeviceFault) {
  ASSERT_TRUE(scheduler().cancelJobs());
  program().send("\n");
  EXPECT_EQ(program().finish(), 0);
  EXPECT_TRUE(testing::endsWithFailureReport(program().output(), "Device fault")) << program().output();
  EXPECT_TRUE(scheduler().jobs().empty());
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
        LoadCase{"ScreenAnswer", testing::kExampleAnswers, false},
        LoadCase{"PrintedAnswerFailingBeforeItsLine", testing::kPrintedAnswerFailingFigures,
                 false},
        LoadCase{"PrintedAnswer", kPrintedAnswer, true}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// A scheduler that wants a password gets none: the program has nobody to
// ask, so the job is refused at once, and no prompt of the print library
// reaches the output or the terminal. Both runs have the terminal as their
// controlling one, where the library would ask.
enum class Screen { Redirected, Terminal };

struct PasswordCase {
  const char* name;
  Screen screen;
};

void PrintTo(const PasswordCase& c, std::ostream* out) { *out << c.name; }

class PasswordWanted : public PrintQueueRun, public ::testing::WithParamInterface<PasswordCase> {};

constexpr auto kAtOnce = std::chrono::seconds(1);
constexpr auto kSessionWait = std::chrono::seconds(10);

TEST_P(PasswordWanted, IsPermissionDeniedAtOnceWithNoPrompt) {
  PrintScheduler scheduler(true, true);
  ASSERT_EQ(scheduler.startFailure(), "");
  testing::TemporaryDirectory directory;
  const testing::PrinterlessRun printerless{.environment = scheduler.clientEnvironment()};
  std::vector<std::string> command =
      testing::printerlessCommand(printerless, (directory.path() / "mount").string());
  std::filesystem::create_directory(directory.path() / "mount");
  if (GetParam().screen == Screen::Redirected) {
    // `torvanel < answers > out`, typed at the terminal.
    const std::string answers = (directory.path() / "answers").string();
    const std::string out = (directory.path() / "out").string();
    std::ofstream(answers) << kPrintedAnswer;
    command.pop_back();
    command.insert(command.end(), {"/bin/sh", "-c", "exec \"$0\" < \"$1\" > \"$2\"",
                                   TORVANEL_EXECUTABLE, answers, out});
    const auto started = Clock::now();
    PtySession session(command);
    ASSERT_TRUE(session.started());
    const std::optional<int> status = session.waitForExit(kSessionWait);
    EXPECT_LT(Clock::now() - started, kAtOnce);
    ASSERT_TRUE(status.has_value()) << "the run did not end: " << session.output();
    EXPECT_EQ(session.output(), "") << "the terminal was written to";
    const std::string written = testing::readFile(out);
    EXPECT_TRUE(testing::endsWithFailureReport(written, "Permission denied")) << written;
    EXPECT_EQ(written.find("assword"), std::string::npos) << written;
  } else {
    PtySession session(command);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForText("2=NO..3=YES..ENTER?", kSessionWait)) << session.output();
    // Every answer up to the printed line, typed ahead.
    session.send("3\rABC\r6\r45.4\r111.2\r2\r1.5\r17\r");
    const auto typed = Clock::now();
    EXPECT_TRUE(session.waitForText("Permission denied", kSessionWait)) << session.output();
    EXPECT_LT(Clock::now() - typed, kAtOnce);
    EXPECT_TRUE(session.waitForText(testing::kKeyPrompt, kSessionWait));
    // Keys typed while the report appears are thrown away.
    EXPECT_TRUE(testing::pressKeysUntilExit(session, kSessionWait).has_value())
        << "the program did not end";
    EXPECT_EQ(session.output().find("assword"), std::string::npos) << session.output();
  }
  EXPECT_EQ(scheduler.jobList(), "");
  EXPECT_TRUE(scheduler.jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(EachScreen, PasswordWanted,
                         ::testing::Values(PasswordCase{"OutputRedirected", Screen::Redirected},
                                           PasswordCase{"ScreenOnATerminal", Screen::Terminal}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                           return info.param.name;
                         });

// A scheduler that stops answering (stopped by SIGSTOP: it still takes
// connections and bytes, and answers nothing) is a printer that is not
// ready, within the time-out; the job of an answer reported so can never
// print, even once the scheduler goes on. It is cancelled; and since it is
// held until the program releases it, it stays unprinted even where the
// cancel cannot reach the scheduler (its socket gone meanwhile) and the
// document, left complete in the connection, is taken in afterwards.
enum class StopPoint { BeforeTheJob, WithTheJobOpen, WithTheJobOpenAndNoWayBack };

struct StoppedCase {
  const char* name;
  StopPoint stop;
};

void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

class SchedulerStopped : public SchedulerOfThisProcess,
                         public ::testing::WithParamInterface<StoppedCase> {};

constexpr auto kShortTimeout = std::chrono::milliseconds(1500);

// Waits (bounded) until the one job lists its document as taken in: a size
// above 0 (the scheduler lists a job whose document is still coming as 0).
bool waitForDocumentTakenIn(const PrintScheduler& scheduler) {
  for (const auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
    std::istringstream fields(scheduler.jobList());
    std::string name, user, size;
    if (fields >> name >> user >> size && size != "0") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_P(SchedulerStopped, IsDeviceTimeoutAndTheAnswerNeverPrints) {
  PrintScheduler& scheduler = this->scheduler();
  const std::unique_ptr<PrintQueue> queue = makeCupsPrintQueue(kShortTimeout);
  FakePrinterDevice device;
  PrinterChannel printer(device, "", queue.get());
  const StopPoint stop = GetParam().stop;
  const bool jobOpen = stop != StopPoint::BeforeTheJob;
  if (jobOpen) {
    testing::printExampleSummaryLine(printer, "ABC");
    ASSERT_TRUE(scheduler.waitForJobs("not-completed", 1));
  }
  scheduler.pause();
  if (stop == StopPoint::WithTheJobOpenAndNoWayBack) {
    ASSERT_TRUE(scheduler.hideSocket());
  }
  const auto stopped = Clock::now();
  const std::optional<ProgramEnding> ending = testing::endingOf([&] {
    if (jobOpen) {
      printer.closeReportingFailure();
    } else {
      testing::printExampleSummaryLine(printer, "ABC");
    }
  });
  // As the program's frame does after the report.
  printer.closeIgnoringFailure();
  const auto waited = Clock::now() - stopped;
  ASSERT_TRUE(ending.has_value()) << "the answer was reported as printed";
  EXPECT_EQ(ending->code, RunErrorCode::DeviceTimeout);
  EXPECT_GE(waited, kShortTimeout);
  EXPECT_LT(waited, kShortTimeout + std::chrono::seconds(1));
  if (stop == StopPoint::WithTheJobOpenAndNoWayBack) {
    ASSERT_TRUE(scheduler.showSocket());
  }
  scheduler.resume();
  switch (stop) {
    case StopPoint::BeforeTheJob:
      EXPECT_EQ(scheduler.jobList(), "");
      break;
    case StopPoint::WithTheJobOpen:
      // Had it printed, its bytes would be there before it ended.
      EXPECT_TRUE(scheduler.waitForJobs("completed", 1)) << scheduler.jobDetails();
      EXPECT_TRUE(scheduler.waitForJobs("not-completed", 0)) << scheduler.jobDetails();
      break;
    case StopPoint::WithTheJobOpenAndNoWayBack:
      // The document is taken in; the job stays held.
      EXPECT_TRUE(waitForDocumentTakenIn(scheduler)) << scheduler.jobDetails();
      EXPECT_TRUE(scheduler.waitForJobs("not-completed", 1)) << scheduler.jobDetails();
      EXPECT_NE(scheduler.jobDetails().find("job-hold-until-specified"), std::string::npos)
          << scheduler.jobDetails();
      break;
  }
  EXPECT_TRUE(device.openedPaths.empty());
  EXPECT_TRUE(scheduler.jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachPoint, SchedulerStopped,
    ::testing::Values(StoppedCase{"BeforeTheJobStarts", StopPoint::BeforeTheJob},
                      StoppedCase{"WithTheJobOpen", StopPoint::WithTheJobOpen},
                      StoppedCase{"WithTheJobOpenAndNoWayBack",
                                  StopPoint::WithTheJobOpenAndNoWayBack}),
    [](const ::testing::TestParamInfo<StoppedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace torvanel
