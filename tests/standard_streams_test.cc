// The built program with the standard streams a parent may hand it besides
// plain files: streams closed at start, pipes left in non-blocking mode, and
// pipes that deliver the answers slowly. Each gives the run the same answer
// file gives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"
#include "tests/process_runner.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::PipeDelivery;
using testing::ProcessResult;
using testing::runProgramWithInput;

constexpr auto kWait = 10s;
using testing::kExampleAnswers;
constexpr std::size_t kPipeBuffer = 64 * 1024;

// What a descriptor of a running process is open on ("" when it is closed).
std::string openedOn(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
  return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

// The program started through the shell with `redirections` applied, so that
// it starts with those streams closed.
std::vector<std::string> withRedirections(std::string_view redirections) {
  return {"/bin/sh", "-c", "exec \"$0\" " + std::string(redirections), TORVANEL_EXECUTABLE};
}

// ---- Streams closed at start ----

// The keyboard is the terminal, the standard output closed: the terminal
// opened for the typed characters must not become the standard output, or
// the stream's text and the typed control codes would reach it raw.
TEST(ClosedStreams, WithoutStandardOutputTheTerminalGetsOnlyTheTypedCharacters) {
  PtySession session(withRedirections(">&-"));
  ASSERT_TRUE(session.started());
  // The prompt itself goes to the closed stream; the entry's cursor shows
  // when the program waits for the first answer.
  ASSERT_TRUE(testing::waitUntil(
      session, [&] { return session.output().find("\x1b[?25h") != std::string::npos; }, kWait,
      "the cursor shown for the first answer"));
  EXPECT_EQ(openedOn(session.pid(), STDOUT_FILENO), "/dev/null");
  session.send("\x01\x0f\x18\x1a");
  ASSERT_TRUE(session.waitForText("☺☼↑→", kWait));
  session.send("\r\x03");
  const auto status = session.waitForExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string& shown = session.output();
  EXPECT_EQ(shown.find("PRINTED ANSWER"), std::string::npos);
  EXPECT_EQ(shown.find("Redo from start"), std::string::npos);
  EXPECT_EQ(shown.find("*Break*"), std::string::npos);
  for (const char control : {'\x01', '\x0f', '\x18', '\x1a'}) {
    EXPECT_EQ(shown.find(control), std::string::npos) << static_cast<int>(control);
  }
}

// No standard input: the input has ended before the first answer.
TEST(ClosedStreams, WithoutStandardInputTheRunEndsAsAnEmptyAnswerFileDoes) {
  const auto closed = testing::runCommand(withRedirections("<&-"), {}, kWait);
  ASSERT_TRUE(closed.succeeded());
  const ProcessResult empty = runProgramWithInput("");
  EXPECT_EQ(closed.output, empty.output);
  EXPECT_NE(closed.output.find("Input past end of file"), std::string::npos);
}

// Nothing to read and nowhere to write, on a terminal: the run still ends by
// itself with status 0 and writes nothing on the terminal.
TEST(ClosedStreams, WithEveryStandardStreamClosedTheRunEndsQuietly) {
  PtySession session(withRedirections("<&- >&- 2>&-"));
  ASSERT_TRUE(session.started());
  const auto status = session.waitForExit(kWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(session.output(), "");
}

// ---- Pipes: non-blocking, slow, one byte at a time ----

std::string calculations(int count) {
  std::string file;
  for (int k = 0; k < count; ++k) {
    file += k % 5 == 0 ? "12X\n2\n" : "2\n";
    file += "6\n45.4\n111.2\n" + std::to_string(k % 6) + "\n1.5\n" + std::to_string(10 + k % 15) +
            "\n\n";
    file += k + 1 < count ? "3\n" : "2\n";
  }
  return file;
}

const std::string kBlanks(240, ' ');

// Three calculations with entries longer than a group of typed-ahead
// characters, edited with Backspace, Esc and Tab, a refusal, and a line end
// of each kind.
std::string longAnswers() {
  const std::string pad(40, ' ');
  return "      2\r\n" + std::string(20, ' ') + "6\n47.9\b\b\b5.4\r\n" +
         std::string(30, ' ') + "111.2\n2\n1.5\x1b" "1.5\n\t17\n\n3\n" +
         "2\r8.5\n1:11.4\n111.4\n137.2\n 3\n 1\n 21\n\n3\n" +
         "2\n" + pad + "5.5\n" + pad + "45\n" + pad + "104.1\n" + pad + "0\n" + pad + "4.25\n" +
         pad + "9\n\n2\n";
}

struct PipeCase {
  const char* name;
  std::string answers;
  PipeDelivery delivery;
  std::size_t leastOutput = 0;  // what the run must write at least
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class ThroughPipes : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ThroughPipes, EveryByteArrivesAndTheRunIsTheFilesRun) {
  const PipeCase& c = GetParam();
  const ProcessResult fromFile = runProgramWithInput(c.answers, 30s);
  ASSERT_TRUE(fromFile.exited && fromFile.exitStatus == 0);
  ASSERT_GE(fromFile.output.size(), c.leastOutput);
  const ProcessResult piped = testing::runProgramThroughPipes(c.answers, c.delivery);
  EXPECT_FALSE(piped.timedOut);
  EXPECT_TRUE(piped.exited);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.output.size(), fromFile.output.size());
  EXPECT_TRUE(piped.output == fromFile.output) << "the piped run differs from the file's run";
}

constexpr PipeDelivery kNonBlockingSlowBothWays{true, 64, 1ms, 4096, 1ms};
constexpr PipeDelivery kByteByByte{false, 1, 2ms, 4096, 0us};
constexpr PipeDelivery kNonBlockingByteByByte{true, 1, 2ms, 4096, 0us};

INSTANTIATE_TEST_SUITE_P(
    Deliveries, ThroughPipes,
    ::testing::Values(
        // Several times what a pipe holds, read slowly: the program must wait
        // for room instead of dropping what did not fit.
        PipeCase{"non_blocking_many_calculations", calculations(240), kNonBlockingSlowBothWays,
                 4 * kPipeBuffer},
        PipeCase{"non_blocking_byte_by_byte", std::string(kExampleAnswers),
                 kNonBlockingByteByByte},
        // The last group of 16 («6» and 15 blanks) would pass 255 characters
        // and is refused whole: the distance is blank, whatever the pace.
        PipeCase{"byte_by_byte_group_past_the_limit",
                 "2\n" + kBlanks + "6" + std::string(15, ' ') + "\n45.4\n111.2\n2\n1.5\n17\n\n2\n",
                 kByteByByte},
        PipeCase{"byte_by_byte_long_answers", longAnswers(), kByteByByte}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// Which of the two readings of the 240 blanks is right: the group rule's.
TEST(ThroughPipesGroups, AGroupPastTheLimitLeavesTheDistanceBlank) {
  const ProcessResult run = testing::runProgramThroughPipes(
      "2\n" + kBlanks + "6" + std::string(15, ' ') + "\n45.4\n111.2\n2\n1.5\n17\n\n2\n", kByteByByte);
  EXPECT_NE(run.output.find("Distance   ? " + kBlanks + "\r\n"), std::string::npos);
  EXPECT_NE(run.output.find("\r\nDivision by zero in module TORVANEL"), std::string::npos);
}

}  // namespace
}  // namespace torvanel
