// Every signal whose default action ends a process, sent to the program on a
// pseudo-terminal: at a key wait, and while it waits for a printer that
// takes no byte (a pseudo-terminal with its buffer full, standing at
// /dev/lp0 on a private /dev). Each gives the terminal's settings back as
// they were found, writes the screen's reset, and ends the process of that
// very signal. SIGXFSZ instead is ignored: on a terminal the run goes on,
// and a batch writing to a file past its size limit ends normally with the
// output up to the limit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"
#include "tests/pty_session.h"
#include "tests/stuck_printer.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::CommandResult;
using testing::runCommand;

constexpr auto kWait = std::chrono::seconds(10);
constexpr std::string_view kFirstQuestion = "2=NO..3=YES..ENTER?";

// The program started through sh with no core files (the faults among the
// signals would leave one each).
const std::vector<std::string> kWithoutCoreFiles{"/bin/sh", "-c", "ulimit -c 0; exec \"$0\"",
                                                 TORVANEL_EXECUTABLE};

// Whether `pid` sleeps (in a wait for a key, or for the printer).
bool sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
}

// Whether `pid` holds the printer open: it has begun to print.
bool holdsPrinter(pid_t pid, dev_t printer) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool holds = false;
  if (DIR* dir = ::opendir(fds.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      struct stat status {};
      const std::string link = fds + "/" + entry->d_name;
      if (entry->d_name[0] != '.' && ::stat(link.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
          status.st_rdev == printer) {
        holds = true;
      }
    }
    ::closedir(dir);
  }
  return holds;
}

enum class Moment { KeyWait, Printing };

struct SignalCase {
  int sig;
  Moment moment;
};

std::string signalName(int sig) {
  if (sig == SIGRTMIN) return "SIGRTMIN";
  if (sig == SIGRTMAX) return "SIGRTMAX";
  const char* abbreviation = ::sigabbrev_np(sig);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "SIG" + std::to_string(sig);
}

std::vector<SignalCase> signalCases() {
  std::vector<int> signals{SIGTERM, SIGHUP,  SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSYS,  SIGTRAP,
                           SIGBUS,  SIGSEGV, SIGFPE, SIGILL};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  std::vector<SignalCase> cases;
  for (const Moment moment : {Moment::KeyWait, Moment::Printing}) {
    for (const int sig : signals) cases.push_back({sig, moment});
  }
  return cases;
}

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << signalName(c.sig) << (c.moment == Moment::KeyWait ? " at a key wait" : " while printing");
}

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsOfThatSignal) {
  const SignalCase& c = GetParam();
  std::vector<std::string> argv = kWithoutCoreFiles;
  testing::StuckPrinter printer;
  testing::TemporaryDirectory mountPoint;
  if (c.moment == Moment::Printing) {
    // On a private /dev whose printer, at /dev/lp0, is the stuck one.
    ASSERT_TRUE(printer.make());
    const testing::PrinterlessRun run{.command = kWithoutCoreFiles, .printerDevice = printer.path()};
    const std::string unavailable = testing::printerlessRunUnavailable(run);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable << " to stand a printer at /dev/lp0";
    argv = testing::printerlessCommand(run, mountPoint.path().string());
  }
  const termios found = testing::freshTerminalSettings();
  PtySession session(argv);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForText(kFirstQuestion, kWait)) << session.output();
  const auto raw = session.terminalSettings();
  ASSERT_TRUE(raw.has_value());
  EXPECT_FALSE(testing::sameSettings(*raw, found)) << "raw mode while running";

  if (c.moment == Moment::Printing) {
    // The printed answer: the summary line goes to the printer after the
    // variant, and the printer takes none of it.
    std::string typed(testing::kPrintedAnswer);
    for (char& ch : typed) {
      if (ch == '\n') ch = '\r';
    }
    session.send(typed.substr(0, typed.find("17\r") + 3));
  }
  // Asleep in the wait for the key, or for the printer to take a byte.
  bool waiting = false;
  for (const auto deadline = std::chrono::steady_clock::now() + kWait;
       !(waiting = sleeping(session.pid()) &&
                   (c.moment == Moment::KeyWait || holdsPrinter(session.pid(), printer.device()))) &&
       std::chrono::steady_clock::now() < deadline;) {
    session.pump(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(waiting) << "the program never came to the wait\n" << session.output();

  const std::size_t before = session.output().size();
  ASSERT_EQ(::kill(session.pid(), c.sig), 0);
  const auto status = session.waitForExit(kWait);
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
  EXPECT_EQ(WTERMSIG(*status), c.sig) << ::strsignal(WTERMSIG(*status));
  const auto after = session.terminalSettings();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(testing::sameSettings(*after, found)) << "the terminal's settings given back";
  // The screen's modes given back last: the whole screen scrolls, the
  // cursor shows, lines wrap again.
  const std::string last = session.output().substr(before);
  EXPECT_NE(last.find("\x1b[r"), std::string::npos);
  EXPECT_NE(last.find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(last.ends_with("\x1b[?7h"));
}

INSTANTIATE_TEST_SUITE_P(Table, EndingSignal, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return signalName(info.param.sig) +
                                  (info.param.moment == Moment::KeyWait ? "_AtKeyWait" : "_WhilePrinting");
                         });

// On a terminal SIGXFSZ is not an ending: the run goes on to the next entry.
TEST(FileSizeSignal, OnATerminalTheRunGoesOn) {
  PtySession session({"/bin/sh", "-c", "exec \"$0\"", TORVANEL_EXECUTABLE});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForText(kFirstQuestion, kWait)) << session.output();
  ASSERT_EQ(::kill(session.pid(), SIGXFSZ), 0);
  session.send("2\r");
  EXPECT_TRUE(session.waitForText("Distance   ?", kWait)) << session.output();
  EXPECT_FALSE(session.waitForExit(std::chrono::milliseconds(0)).has_value());
}

// A batch whose output file reaches the size limit: the write that would
// pass it fails (EFBIG) instead of killing the run, the rest of the output
// is dropped, and the run ends normally.
TEST(FileSizeSignal, BatchPastTheFileSizeLimitEndsNormallyWithTheOutputUpToIt) {
  const std::string prlimit = testing::findOnPath("prlimit").string();
  if (prlimit.empty()) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  std::string answers;
  for (int i = 0; i < 200; ++i) answers += "2\n6\n45.4\n111.2\n2\n1.5\n17\n\n3\n";
  answers += testing::kExampleAnswers;
  testing::TemporaryDirectory folder;
  const std::string input = (folder.path() / "answers").string();
  std::ofstream(input) << answers;
  const auto runTo = [&](const std::string& output, const std::string& limit) {
    return runCommand({"/bin/sh", "-c", "exec \"$0\" --fsize=\"$1\" -- \"$2\" < \"$3\" > \"$4\"", prlimit, limit,
                       TORVANEL_EXECUTABLE, input, output});
  };
  const std::string whole = (folder.path() / "whole").string();
  const CommandResult unlimited = runTo(whole, "unlimited");
  ASSERT_TRUE(unlimited.succeeded()) << unlimited.errors;
  const std::string expected = testing::readFile(whole);
  // Past one block of the output's buffer and far short of the end.
  constexpr std::size_t kLimit = 100000;
  ASSERT_GT(expected.size(), 2 * kLimit);
  ASSERT_TRUE(expected.ends_with("END\r\n"));
  const std::string cut = (folder.path() / "cut").string();
  const CommandResult limited = runTo(cut, std::to_string(kLimit));
  EXPECT_TRUE(limited.exited) << "ended by a signal";
  EXPECT_EQ(limited.exitStatus, 0) << limited.errors;
  EXPECT_EQ(testing::readFile(cut), expected.substr(0, kLimit));
}

}  // namespace
}  // namespace torvanel
