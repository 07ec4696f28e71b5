// Every way a run can end, and what each leaves behind.
//
// In process: a whole printed answer through the frame, with the printer
// failing in each of its conditions at the first byte of the summary line
// and at a byte in its middle, refusing to open, or working while the run
// ends normally, by a break, by the end of the input or by a failure of the
// figures. Whatever the ending, the report is the last thing written and the
// printer is closed, with only the bytes before the failing one sent.
//
// On terminals: the endings from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and the
// end of the keyboard's input give the terminal back as it was found.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/program_frame.h"
#include "common/run_error.h"
#include "tests/ending_signals.h"
#include "tests/in_process_run.h"
#include "tests/printed_example.h"
#include "tests/printer_addresses.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::StringSink;

using testing::kPrintedAnswer;
using testing::kSummaryLine;

// One whole run on redirected streams, in process.
struct MatrixRun {
  FakePrinterDevice device;
  std::string path = "/dev/lp0";
  StringSink output;
  std::optional<ProgramEnding> ending;

  void run(std::string_view answers) {
    const testing::InProcessRun result = testing::runInProcess(answers, output, device, path);
    ending = result.ending;
    EXPECT_FALSE(result.printerOpenAfter);
  }

  // The printer given back, never used while closed.
  void expectPrinterClosed(const std::string& where) const {
    EXPECT_FALSE(device.isOpen()) << where;
    EXPECT_EQ(device.closeCount, static_cast<int>(device.sessions.size())) << where;
    EXPECT_EQ(device.misuseCount, 0) << where;
  }
  // The failure's report at the end of the output, with the address the
  // user sees at that point.
  void expectFailure(RunErrorCode code, FailureSite address, const std::string& where) const {
    ASSERT_TRUE(ending.has_value()) << where;
    EXPECT_EQ(ending->kind, EndingKind::Failure) << where;
    EXPECT_EQ(ending->code, code) << where;
    EXPECT_TRUE(output.bytes().ends_with(failureReport(code, address))) << where << ": " << output.bytes();
  }
};

TEST(EndingsMatrix, TheExampleIsPrintedWhole) {
  MatrixRun run;
  run.run(kPrintedAnswer);
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->kind, EndingKind::Normal);
  EXPECT_TRUE(run.output.bytes().ends_with("END\r\n"));
  EXPECT_EQ(run.device.allBytes(), kSummaryLine);
  run.expectPrinterClosed("normal end");
}

TEST(EndingsMatrix, EveryDeviceConditionAtTheFirstAndAMiddleByte) {
  const std::size_t middle = kSummaryLine.size() / 2;
  for (const testing::DeviceCondition& condition : testing::kDeviceConditions) {
    for (const std::size_t byte : {std::size_t{0}, middle}) {
      const std::string where =
          "result " + std::to_string(condition.result) + " at byte " + std::to_string(byte);
      MatrixRun run;
      run.device.writeFault = FakePrinterDevice::WriteFault{byte, condition.result};
      run.run(kPrintedAnswer);
      run.expectFailure(condition.code, testing::kPrinterWriteAddress, where);
      EXPECT_EQ(run.device.allBytes(), kSummaryLine.substr(0, byte)) << where;
      // The report goes to the screen alone, never to the printer.
      EXPECT_EQ(run.device.allBytes().find("in module"), std::string::npos) << where;
      run.expectPrinterClosed(where);
    }
  }
}

TEST(EndingsMatrix, APrinterThatCannotBeOpenedFailsAtTheFirstByte) {
  for (const bool noPrinter : {true, false}) {
    const std::string where = noPrinter ? "no printer" : "open refused";
    MatrixRun run;
    if (noPrinter) {
      run.path.clear();
    } else {
      run.device.openError = EACCES;
    }
    run.run(kPrintedAnswer);
    run.expectFailure(RunErrorCode::DeviceUnavailable, testing::kPrinterOpenAddress, where);
    EXPECT_EQ(run.device.allBytes(), "") << where;
    run.expectPrinterClosed(where);
  }
}

// The other endings, each reached after the summary line was printed (the
// printer opened and used) or in the middle of a printed answer.
TEST(EndingsMatrix, EveryOtherEndingClosesThePrinter) {
  struct Case {
    const char* name;
    std::string answers;
    EndingKind kind;
    RunErrorCode code;
    std::string_view tail;  // the end of the output, for the non-failures
    FailureSite address{};  // the failure's address
  };
  // E% of the line as run divides by EPR + FFR.
  constexpr FailureSite kFirstShareAddress{0x1F3A, 0x01A5};
  constexpr FailureSite kEndOfInput = testing::kEndOfInputAddress;
  const std::string printed(kPrintedAnswer.substr(0, kPrintedAnswer.size() - 3));  // up to "17\n"
  const Case cases[] = {
      {"normal end after printing", std::string(kPrintedAnswer), EndingKind::Normal, {}, "END\r\n"},
      {"printed twice, then the end", printed + "\n3\n3\nXYZ\n6\n45.4\n111.2\n2\n1.5\n17\n\n0\n",
       EndingKind::Normal, {}, "END\r\n"},
      {"break after printing", printed + "\x03", EndingKind::Break, {}, "*Break*"},
      {"break at the horse ID", "3\nAB\x03", EndingKind::Break, {}, "*Break*"},
      {"input ends after printing", printed, EndingKind::Failure, RunErrorCode::InputPastEndOfFile,
       "", kEndOfInput},
      {"input ends at the horse ID", "3\nAB", EndingKind::Failure,
       RunErrorCode::InputPastEndOfFile, "", kEndOfInput},
      {"division by zero in a printed answer", "3\nABC\n6\n44\n146\n0\n0\n17\n", EndingKind::Failure,
       RunErrorCode::DivisionByZero, "", kFirstShareAddress},
      {"overflow in a printed answer", "3\nABC\n6\n64\n146\n0\n0\n17\n", EndingKind::Failure,
       RunErrorCode::Overflow, "", kFirstShareAddress},
  };
  for (const Case& c : cases) {
    MatrixRun run;
    run.run(c.answers);
    ASSERT_TRUE(run.ending.has_value()) << c.name;
    EXPECT_EQ(run.ending->kind, c.kind) << c.name;
    if (c.kind == EndingKind::Failure) {
      run.expectFailure(c.code, c.address, c.name);
    } else {
      EXPECT_TRUE(run.output.bytes().ends_with(c.tail)) << c.name;
    }
    run.expectPrinterClosed(c.name);
  }
}

// ---------------------------------------------------------------------------
// On terminals
// ---------------------------------------------------------------------------

constexpr auto kWait = std::chrono::seconds(5);
constexpr std::string_view kFirstQuestion = "2=NO..3=YES..ENTER?";

// The settings are also checked by the terminal run tests; here the
// screen's modes written back by the handler are checked too.
TEST(EndingsOnTerminal, SignalsFromOutsideGiveTheSettingsAndScreenModesBack) {
  const termios found = testing::freshTerminalSettings();
  for (const int sig : testing::kEndingSignals) {
    const std::string name = ::strsignal(sig);
    PtySession session({TORVANEL_EXECUTABLE});
    ASSERT_TRUE(session.started()) << name;
    ASSERT_TRUE(session.waitForText(kFirstQuestion, kWait)) << name;
    const auto raw = session.terminalSettings();
    ASSERT_TRUE(raw.has_value()) << name;
    EXPECT_FALSE(testing::sameSettings(*raw, found)) << name << ": raw mode while running";
    session.send("2\r");
    ASSERT_TRUE(session.waitForText("Distance   ?", kWait)) << name;
    const std::size_t before = session.output().size();
    ::kill(session.pid(), sig);
    const auto status = session.waitForExit(kWait);
    ASSERT_TRUE(status.has_value()) << name;
    // It dies of the signal, as a program killed from outside should.
    EXPECT_TRUE(WIFSIGNALED(*status)) << name;
    if (WIFSIGNALED(*status)) {
      EXPECT_EQ(WTERMSIG(*status), sig) << name;
    }
    const auto after = session.terminalSettings();
    ASSERT_TRUE(after.has_value()) << name;
    EXPECT_TRUE(testing::sameSettings(*after, found)) << name << ": the terminal's settings restored";
    // The screen's modes given back last: whole screen to scroll, cursor
    // shown, lines wrapping again.
    const std::string last = session.output().substr(before);
    EXPECT_NE(last.find("\x1b[r"), std::string::npos) << name;
    EXPECT_NE(last.find("\x1b[?25h"), std::string::npos) << name;
    EXPECT_TRUE(last.ends_with("\x1b[?7h")) << name;
  }
}

// The keyboard is a terminal of its own whose input ends (its other side
// goes away) while the screen terminal stays: the entry reports the end of
// the input, the key prompt returns at once, and the screen terminal gets
// its settings back.
TEST(EndingsOnTerminal, EndOfTheKeyboardsInputIsReportedAndTheScreenGivenBack) {
  int keyboardMaster = -1;
  int keyboardSlave = -1;
  int screenMaster = -1;
  int screenSlave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&keyboardMaster, &keyboardSlave, nullptr, nullptr, &size), 0);
  ASSERT_EQ(::openpty(&screenMaster, &screenSlave, nullptr, nullptr, &size), 0);
  termios found{};
  ASSERT_EQ(::tcgetattr(screenSlave, &found), 0);

  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::ioctl(screenSlave, TIOCSCTTY, 0);
    ::dup2(keyboardSlave, STDIN_FILENO);
    ::dup2(screenSlave, STDOUT_FILENO);
    ::close(keyboardMaster);
    ::close(screenMaster);
    ::close(keyboardSlave);
    ::close(screenSlave);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(TORVANEL_EXECUTABLE, "torvanel", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keyboardSlave);
  ASSERT_GT(child, 0);

  std::string output;
  const auto readFor = [&](std::string_view wanted, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.find(wanted) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd readable{screenMaster, POLLIN, 0};
      if (::poll(&readable, 1, 20) <= 0) continue;
      char block[4096];
      const ssize_t got = ::read(screenMaster, block, sizeof block);
      if (got <= 0) break;
      output.append(block, static_cast<std::size_t>(got));
    }
    return output.find(wanted) != std::string::npos;
  };
  EXPECT_TRUE(readFor(kFirstQuestion, kWait));
  termios raw{};
  ::tcgetattr(screenMaster, &raw);
  EXPECT_FALSE(testing::sameSettings(raw, found)) << "raw mode while running";

  ::close(keyboardMaster);  // the keyboard's input ends
  EXPECT_TRUE(readFor("Hit any key to return to system", kWait)) << output;
  int status = 0;
  pid_t done = 0;
  for (auto deadline = std::chrono::steady_clock::now() + kWait;
       (done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline;) {
    readFor("\x01", std::chrono::milliseconds(20));  // keep the screen's side drained
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the run did not end";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("Input past end of file in module TORVANEL at address "), std::string::npos)
      << output;
  termios after{};
  ASSERT_EQ(::tcgetattr(screenSlave, &after), 0);
  EXPECT_TRUE(testing::sameSettings(after, found)) << "the screen terminal's settings restored";
  ::close(screenMaster);
  ::close(screenSlave);
}

}  // namespace
}  // namespace torvanel
