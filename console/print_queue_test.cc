// The print queue as the printer channel drives it, through a whole printed
// answer in process: every answer the scheduler can give at each step of a
// job becomes its run error, reported at the point it belongs to.
#include "console/print_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_frame.h"
#include "tests/in_process_run.h"
#include "tests/printed_answers_cases.h"
#include "tests/printed_example.h"
#include "tests/printer_addresses.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::kPrintedAnswer;
using testing::kSummaryLine;
using testing::StringSink;

// A scheduler that keeps each job's document and refuses one chosen step
// with one status (for Send: the byte with that index in the job).
class FakePrintQueue : public PrintQueue {
 public:
  std::optional<QueueStep> failingStep;
  QueueStatus failure = ipp::kOk;
  std::size_t failingByte = 0;
  QueueStatus finishFailure = ipp::kOk;  // what finishing answers otherwise

  std::vector<std::string> jobs;  // one document per created job
  int finishCalls = 0;
  int misuseCount = 0;  // a step taken out of order
  bool holding() const { return holding_; }

  QueueStatus findDestination() override {
    if (holding_) ++misuseCount;
    holding_ = true;
    return answer(QueueStep::FindDestination);
  }
  QueueStatus createJob() override {
    if (!holding_ || jobOpen_) ++misuseCount;
    const QueueStatus status = answer(QueueStep::CreateJob);
    if (status < ipp::kFirstFailure) {
      jobs.emplace_back();
      jobOpen_ = true;
    }
    return status;
  }
  QueueStatus send(std::uint8_t byte) override {
    if (!jobOpen_) ++misuseCount;
    if (failingStep == QueueStep::Send && jobs.back().size() == failingByte) return failure;
    jobs.back() += static_cast<char>(byte);
    return ipp::kOk;
  }
  QueueStatus finishJob() override {
    if (!holding_) ++misuseCount;
    ++finishCalls;
    holding_ = false;
    jobOpen_ = false;
    return failingStep == QueueStep::FinishJob ? failure : finishFailure;
  }

 private:
  QueueStatus answer(QueueStep step) const { return failingStep == step ? failure : ipp::kOk; }

  bool holding_ = false;
  bool jobOpen_ = false;
};

struct QueueRun {
  FakePrinterDevice device;
  FakePrintQueue queue;
  StringSink output;
  std::optional<ProgramEnding> ending;

  void run(std::string_view answers) {
    const testing::InProcessRun result = testing::runInProcess(answers, output, device, "", &queue);
    ending = result.ending;
    EXPECT_FALSE(result.printerOpenAfter);
    EXPECT_FALSE(queue.holding()) << "the scheduler was not let go";
    EXPECT_EQ(queue.misuseCount, 0);
    EXPECT_TRUE(device.openedPaths.empty()) << "a device was opened";
  }
};

const char* stepName(QueueStep step) {
  switch (step) {
    case QueueStep::FindDestination:
      return "Find";
    case QueueStep::CreateJob:
      return "Create";
    case QueueStep::Send:
      return "Send";
    case QueueStep::FinishJob:
      return "Finish";
  }
  return "?";
}

struct RefusalCase {
  QueueStep step;
  QueueStatus status;
  const char* statusName;
  std::optional<RunErrorCode> code;  // nothing: the answer is printed
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << stepName(c.step) << " " << c.statusName;
}

std::string refusalName(const ::testing::TestParamInfo<RefusalCase>& info) {
  return std::string(stepName(info.param.step)) + "_" + info.param.statusName;
}

class QueueRefusal : public ::testing::TestWithParam<RefusalCase> {};

constexpr std::size_t kFailingByte = 9;

// The address a refusal at each step shows: finding the printer and
// creating the job open it, a byte is a write, the finished job its close.
FailureSite addressOf(QueueStep step) {
  switch (step) {
    case QueueStep::FindDestination:
    case QueueStep::CreateJob:
      return testing::kPrinterOpenAddress;
    case QueueStep::Send:
      return testing::kPrinterWriteAddress;
    case QueueStep::FinishJob:
      return testing::kPrinterCloseAddress;
  }
  return {};
}

// What the job holds when the run ends: nothing when it was never created,
// the bytes before the refused one, or the whole line.
std::vector<std::string> jobsAfter(const RefusalCase& c) {
  switch (c.step) {
    case QueueStep::FindDestination:
    case QueueStep::CreateJob:
      if (c.code) return {};
      break;
    case QueueStep::Send:
      if (c.code) return {std::string(kSummaryLine.substr(0, kFailingByte))};
      break;
    case QueueStep::FinishJob:
      break;
  }
  return {std::string(kSummaryLine)};
}

TEST_P(QueueRefusal, IsItsRunErrorAtItsStep) {
  const RefusalCase& c = GetParam();
  QueueRun run;
  run.queue.failingStep = c.step;
  run.queue.failure = c.status;
  run.queue.failingByte = kFailingByte;
  run.run(kPrintedAnswer);
  ASSERT_TRUE(run.ending.has_value());
  if (!c.code) {
    EXPECT_EQ(run.ending->kind, EndingKind::Normal);
    EXPECT_TRUE(run.output.bytes().ends_with("END\r\n"));
  } else {
    EXPECT_EQ(run.ending->kind, EndingKind::Failure);
    EXPECT_EQ(run.ending->code, *c.code);
    EXPECT_TRUE(run.output.bytes().ends_with(failureReport(*c.code, addressOf(c.step))))
        << run.output.bytes();
  }
  EXPECT_EQ(run.queue.jobs, jobsAfter(c));
  // Every job, failed or not, is given back exactly once.
  EXPECT_EQ(run.queue.finishCalls, 1);
}

constexpr auto kUnavailable = RunErrorCode::DeviceUnavailable;
constexpr auto kFault = RunErrorCode::DeviceFault;
constexpr auto kDenied = RunErrorCode::PermissionDenied;
constexpr auto kIoError = RunErrorCode::DeviceIoError;
constexpr auto kTimeout = RunErrorCode::DeviceTimeout;

INSTANTIATE_TEST_SUITE_P(
    EveryStep, QueueRefusal,
    ::testing::Values(
        // No scheduler, no default destination: as for a missing port.
        RefusalCase{QueueStep::FindDestination, ipp::kServiceUnavailable, "Unreachable", kUnavailable},
        RefusalCase{QueueStep::FindDestination, ipp::kNotFound, "NoDestination", kUnavailable},
        RefusalCase{QueueStep::FindDestination, ipp::kInternalError, "Internal", kUnavailable},
        RefusalCase{QueueStep::FindDestination, ipp::kForbidden, "Forbidden", kDenied},
        RefusalCase{QueueStep::FindDestination, ipp::kAuthenticationCanceled, "NoPassword", kDenied},
        // A scheduler that keeps the program waiting, at whichever step.
        RefusalCase{QueueStep::FindDestination, ipp::kNoAnswer, "NoAnswer", kTimeout},
        RefusalCase{QueueStep::CreateJob, ipp::kNoAnswer, "NoAnswer", kTimeout},
        RefusalCase{QueueStep::Send, ipp::kNoAnswer, "NoAnswer", kTimeout},
        RefusalCase{QueueStep::FinishJob, ipp::kNoAnswer, "NoAnswer", kTimeout},
        // A failure that names no known condition, at whichever step.
        RefusalCase{QueueStep::FindDestination, ipp::kOtherFailure, "OtherFailure", kIoError},
        RefusalCase{QueueStep::CreateJob, ipp::kOtherFailure, "OtherFailure", kIoError},
        RefusalCase{QueueStep::Send, ipp::kOtherFailure, "OtherFailure", kIoError},
        RefusalCase{QueueStep::FinishJob, ipp::kOtherFailure, "OtherFailure", kIoError},
        // A destination that takes no job is a printer that is not working.
        RefusalCase{QueueStep::CreateJob, ipp::kNotAcceptingJobs, "Rejecting", kFault},
        RefusalCase{QueueStep::CreateJob, ipp::kNotPossible, "NotPossible", kFault},
        RefusalCase{QueueStep::CreateJob, ipp::kDocumentFormatNotSupported, "Format", kFault},
        RefusalCase{QueueStep::CreateJob, ipp::kNotAuthorized, "NotAuthorized", kDenied},
        RefusalCase{QueueStep::CreateJob, ipp::kNotAuthenticated, "NotAuthenticated", kDenied},
        RefusalCase{QueueStep::CreateJob, ipp::kServiceUnavailable, "Gone", kUnavailable},
        RefusalCase{QueueStep::CreateJob, ipp::kNotFound, "DestinationGone", kUnavailable},
        // While the bytes go: a broken connection is a fault.
        RefusalCase{QueueStep::Send, ipp::kServiceUnavailable, "ConnectionBroken", kFault},
        RefusalCase{QueueStep::Send, ipp::kForbidden, "Forbidden", kDenied},
        RefusalCase{QueueStep::Send, ipp::kInternalError, "Internal", kIoError},
        RefusalCase{QueueStep::Send, ipp::kBadRequest, "BadRequest", kIoError},
        // Finishing in the normal flow: the lost answer is reported there.
        RefusalCase{QueueStep::FinishJob, ipp::kNotAcceptingJobs, "Rejecting", kFault},
        // Cancelled or aborted while it was open: the answer went nowhere.
        RefusalCase{QueueStep::FinishJob, ipp::kJobEnded, "JobCancelled", kFault},
        RefusalCase{QueueStep::FinishJob, ipp::kServiceUnavailable, "ConnectionBroken", kFault},
        RefusalCase{QueueStep::FinishJob, ipp::kUpgradeRequired, "UpgradeRequired", kDenied},
        RefusalCase{QueueStep::FinishJob, ipp::kSecureConnectionFailed, "SecureFailed", kDenied},
        RefusalCase{QueueStep::FinishJob, ipp::kDocumentFormatNotSupported, "Format", kIoError},
        RefusalCase{QueueStep::FinishJob, ipp::kInternalError, "Internal", kIoError},
        // Statuses below 0x0100 are successes, with or without remarks.
        RefusalCase{QueueStep::FinishJob, 0x0001, "OkIgnoredOrSubstituted", std::nullopt},
        RefusalCase{QueueStep::CreateJob, 0x0002, "OkConflicting", std::nullopt}),
    refusalName);

class PrintQueueAnswers : public ::testing::TestWithParam<testing::PrintedAnswersCase> {};

TEST_P(PrintQueueAnswers, EachIsOneFinishedJob) {
  const testing::PrintedAnswersCase& c = GetParam();
  QueueRun run;
  run.run(testing::runAnswersFor(c));
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->kind, EndingKind::Normal);
  EXPECT_EQ(run.queue.jobs, c.printed);
  EXPECT_EQ(run.queue.finishCalls, static_cast<int>(c.printed.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, PrintQueueAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

// Each point of failure shows its own address: opening, a byte, the close.
TEST(PrintQueueJobs, FailuresAtEachPointShowTheirOwnAddresses) {
  struct Case {
    QueueStep step;
    const char* address;
  };
  for (const Case c : {Case{QueueStep::CreateJob, "1C42:0A16"}, Case{QueueStep::Send, "1C42:0B3E"},
                       Case{QueueStep::FinishJob, "1C42:0C5A"}}) {
    QueueRun run;
    run.queue.failingStep = c.step;
    run.queue.failure = ipp::kInternalError;
    run.run(kPrintedAnswer);
    ASSERT_TRUE(run.ending.has_value()) << stepName(c.step);
    EXPECT_TRUE(run.output.bytes().ends_with(std::string(" in module TORVANEL at address ") + c.address +
                                             "\r\n"))
        << stepName(c.step) << ": " << run.output.bytes();
  }
}

std::string withoutLastByte(std::string text) {
  text.pop_back();
  return text;
}

// The endings give the job back and ignore a finish that fails: the report
// stays that of the ending itself, and nothing is reported after it.
TEST(PrintQueueJobs, FailingFinishInsideAnEndingIsIgnored) {
  struct Case {
    const char* what;
    std::string answers;
    std::optional<QueueStep> failingStep;
    EndingKind kind;
  };
  const Case cases[] = {
      {"a byte refused", std::string(kPrintedAnswer), QueueStep::Send, EndingKind::Failure},
      // The break at "Press ENTER to continue", the job still open.
      {"a break with the job open", withoutLastByte(testing::printedAnswerFor("ABC")) + "\x03",
       std::nullopt, EndingKind::Break},
  };
  for (const Case& c : cases) {
    QueueRun run;
    run.queue.failingStep = c.failingStep;
    run.queue.failure = ipp::kServiceUnavailable;
    run.queue.finishFailure = ipp::kServiceUnavailable;
    run.run(c.answers);
    ASSERT_TRUE(run.ending.has_value()) << c.what;
    EXPECT_EQ(run.ending->kind, c.kind) << c.what;
    EXPECT_EQ(run.queue.finishCalls, 1) << c.what;
    if (c.kind == EndingKind::Failure) {
      EXPECT_EQ(run.ending->code, RunErrorCode::DeviceFault) << c.what;
      EXPECT_TRUE(run.output.bytes().ends_with(
          failureReport(RunErrorCode::DeviceFault, testing::kPrinterWriteAddress)))
          << c.what;
    } else {
      EXPECT_TRUE(run.output.bytes().ends_with("*Break*")) << c.what;
    }
  }
}

// A figure that fails before the summary line sends nothing: no job at all.
TEST(PrintQueueJobs, ArithmeticFailureCreatesNoJob) {
  QueueRun run;
  run.run(testing::kPrintedAnswerFailingFigures);
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->code, RunErrorCode::DivisionByZero);
  EXPECT_TRUE(run.queue.jobs.empty());
  EXPECT_EQ(run.queue.finishCalls, 0);
}

}  // namespace
}  // namespace torvanel
