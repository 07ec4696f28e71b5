// The built program at the edges of its terminal: terminals of every size,
// resized while it runs, a terminal that has stopped reading, a flood of
// refused input, and terminals that cannot be drawn on. Its screen is 80 x 25
// whatever the size: a terminal must show exactly its part of that screen,
// and every run must give the answers of an 80 x 25 terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/terminal_image.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::kStartOverPrompt;
using testing::screenDump;

// Long enough for a run under the sanitizers on a busy machine; a passing
// test waits only as long as the program takes to draw.
constexpr auto kWait = 10s;

constexpr std::string_view kCtrlT = "\x14";
constexpr std::string_view kCtrlU = "\x15";  // erases the whole entry

std::string labelLine() {
  std::string labels;
  for (int key = 1; key <= 10; ++key) labels += testing::padded(std::to_string(key), 8);
  return labels;
}

// One moment of a run: the keys typed, then the 80 x 25 screen the program
// must show (rows from row 1; missing rows blank) and its cursor.
struct Moment {
  std::string what;
  std::string keys;
  std::vector<std::string> rows;
  int cursorRow;
  int cursorColumn;
  // The program's own underline while it waits for a key; at the end, the
  // user's shape (libvterm's is the block).
  CursorShape shape = CursorShape::Underline;
};

// The worked example typed at its prompts, each answer seen before its
// Enter; then the closing screen, an entry there that wraps twice and so
// scrolls the window, that entry erased, and the answer that ends the run.
// With `keyLine`, Ctrl+T first shows the function-key labels on row 25.
std::vector<Moment> exampleRun(bool keyLine) {
  std::vector<Moment> moments;
  std::vector<std::string> rows = testing::instructionRows();
  rows.push_back(std::string(testing::kInstructionQuestion) + "? ");
  rows.resize(25);
  moments.push_back({"the instruction screen", "", rows, 23, 63});
  if (keyLine) {
    rows[24] = labelLine();
    moments.push_back({"the labels shown", std::string(kCtrlT), rows, 23, 63});
  }
  const std::string labels = rows[24];

  const std::vector<std::string> answer = testing::exampleAnswerRows();
  const struct {
    int row;
    std::string_view typed;
  } entries[] = {{1, "6"}, {3, "45.4"}, {5, "111.2"}, {7, "2"}, {9, "1.5"}, {15, "17"}, {21, ""}};
  std::string enter = "2\r";
  for (const auto& entry : entries) {
    const std::string line = answer[static_cast<std::size_t>(entry.row - 1)];
    const std::string prompt = line.substr(0, line.size() - entry.typed.size());
    std::vector<std::string> screen(answer.begin(), answer.begin() + entry.row);
    screen.back() = prompt;
    screen.resize(25);
    screen[24] = labels;
    const int column = static_cast<int>(prompt.size()) + 1;
    moments.push_back({"the prompt " + prompt, enter, screen, entry.row, column});
    if (!entry.typed.empty()) {
      screen[static_cast<std::size_t>(entry.row - 1)] = line;
      moments.push_back({"typed " + line, std::string(entry.typed), screen, entry.row,
                         column + static_cast<int>(entry.typed.size())});
    }
    enter = "\r";
  }

  std::vector<std::string> closing(25);
  closing[23] = kStartOverPrompt;
  closing[24] = labels;
  moments.push_back({"the closing screen", "\r", closing, 24, 34});
  // 47 characters to the end of row 24, 80 on the next row, 23 on the one
  // after: the window scrolls twice and takes the question up to row 22.
  std::vector<std::string> wrapped(25);
  wrapped[21] = std::string(kStartOverPrompt) + std::string(47, 'x');
  wrapped[22] = std::string(80, 'x');
  wrapped[23] = std::string(23, 'x');
  wrapped[24] = labels;
  moments.push_back({"a long entry", std::string(150, 'x'), wrapped, 24, 24});
  std::vector<std::string> erased(25);
  erased[21] = kStartOverPrompt;
  erased[24] = labels;
  moments.push_back({"the entry erased", std::string(kCtrlU), erased, 22, 34});
  return moments;
}

// The screen the run ends with, once it has ended: "END" below the answer.
Moment endOfRun(bool keyLine) {
  std::vector<std::string> rows(25);
  rows[21] = std::string(kStartOverPrompt) + "2";
  rows[22] = "END";
  if (keyLine) rows[24] = labelLine();
  return {"the end", "2\r", rows, 24, 1, CursorShape::Block};
}

// Reads the program's output until the terminal shows the moment's view.
::testing::AssertionResult showsMoment(PtySession& session, const Moment& moment) {
  const ScreenModel model =
      testing::modelOf(moment.rows, moment.cursorRow, moment.cursorColumn, moment.shape);
  std::string mismatch;
  const auto shown = [&] {
    mismatch = testing::viewMismatchAtCursor(session.screen(), model);
    return mismatch.empty();
  };
  if (testing::waitUntil(session, shown, kWait, moment.what)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at " << moment.what << ":\n" << mismatch << screenDump(session);
}

// Beyond the 80 x 25 corner a larger terminal keeps what it had: blanks,
// since the program cleared the terminal when it started.
void expectNothingBeyondTheScreen(const PtySession& session) {
  const VtermScreen& terminal = session.screen();
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      if (row <= 25 && column <= 80) continue;
      ASSERT_EQ(terminal.cellCharacter(row, column), U' ') << "row " << row << ", column " << column;
    }
  }
}

void expectNormalExit(PtySession& session) {
  const std::optional<int> status = session.waitForExit(kWait);
  ASSERT_TRUE(status.has_value()) << "the program did not end\n" << screenDump(session);
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

PtySession::Options sized(int rows, int columns) {
  PtySession::Options options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

// ---- Every size ----

struct SizeCase {
  int rows;
  int columns;
  bool keyLine;
};

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizes, ShowsTheScreensViewAndTheAnswersOfEightyByTwentyFive) {
  const SizeCase& size = GetParam();
  PtySession session({TORVANEL_EXECUTABLE}, sized(size.rows, size.columns));
  for (const Moment& moment : exampleRun(size.keyLine)) {
    session.send(moment.keys);
    ASSERT_TRUE(showsMoment(session, moment));
  }
  const Moment end = endOfRun(size.keyLine);
  session.send(end.keys);
  expectNormalExit(session);
  ASSERT_TRUE(showsMoment(session, end));
  expectNothingBeyondTheScreen(session);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalSizes,
    ::testing::Values(SizeCase{1, 1, false}, SizeCase{2, 80, false}, SizeCase{12, 40, false},
                      SizeCase{23, 80, false}, SizeCase{24, 80, false}, SizeCase{24, 80, true},
                      SizeCase{25, 80, false}, SizeCase{43, 132, false}, SizeCase{60, 200, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns) +
             (info.param.keyLine ? "WithLabels" : "");
    });

// ---- Resizes in the middle of an entry ----

struct ResizeCase {
  const char* name;
  std::vector<std::pair<int, int>> sizes;  // rows, columns, one after another
};

class TerminalResizes : public ::testing::TestWithParam<ResizeCase> {};

// What a terminal may do to its cells on a resize: the region gone, cells
// cleared or moved, another colour.
constexpr std::string_view kGarble = "\x1b[r\x1b[2J\x1b[3;3Hreflowed\x1b[1;1Hjunk\x1b[1;31m";

TEST_P(TerminalResizes, EachResizeShowsTheViewAtOnceAndTheRunGoesOn) {
  PtySession session({TORVANEL_EXECUTABLE});
  const std::vector<Moment> moments = exampleRun(false);
  for (const Moment& moment : moments) {
    session.send(moment.keys);
    ASSERT_TRUE(showsMoment(session, moment));
    if (moment.what != "typed LB2   ? 1.5") continue;
    for (const auto& [rows, columns] : GetParam().sizes) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
      session.resize(rows, columns, kGarble);
      ASSERT_TRUE(showsMoment(session, moment));
    }
  }
  const Moment end = endOfRun(false);
  session.send(end.keys);
  expectNormalExit(session);
  ASSERT_TRUE(showsMoment(session, end));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalResizes,
    ::testing::Values(ResizeCase{"Grow", {{26, 80}}}, ResizeCase{"Shrink", {{12, 40}}},
                      ResizeCase{"ShrinkAndGrowBack", {{12, 40}, {25, 80}}},
                      ResizeCase{"ToOneCellAndWide", {{1, 1}, {43, 132}}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// ---- A terminal that has stopped reading ----

// The bytes a process has written so far (all its writes), from /proc.
long long bytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") return value;
  }
  return -1;
}

// The program's output fills the terminal and blocks (nobody reads it); an
// ending signal must still end the program at once, with the terminal's
// settings given back.
TEST(TerminalStalled, SigtermEndsTheProgramWithinASecond) {
  PtySession session({"/bin/sh", "-c", testing::withOwnTerminalSettings("exec \"$0\""),
                      TORVANEL_EXECUTABLE});
  ASSERT_TRUE(session.waitForText("ready", kWait)) << screenDump(session);
  const std::optional<termios> before = session.terminalSettings();
  ASSERT_TRUE(before.has_value());
  session.send("\r");
  ASSERT_TRUE(session.waitForText("ENTER? ", kWait, 23)) << screenDump(session);

  // Each Ctrl+T draws row 25 anew, some 80 bytes. Typed one at a time, each
  // once the one before is drawn (keys typed together would be drawn in one
  // burst), until the pseudo-terminal holds no more and the program waits
  // inside a write.
  bool stalled = false;
  for (int key = 0; key < 5000 && !stalled; ++key) {
    const long long written = bytesWrittenBy(session.pid());
    ASSERT_EQ(session.sendUnread(kCtrlT), 1U) << "the keyboard took no more";
    const auto drawnBy = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      stalled = systemCallOf(session.pid()) == SYS_write;
      if (stalled || bytesWrittenBy(session.pid()) > written) break;
      ASSERT_LT(std::chrono::steady_clock::now(), drawnBy) << "Ctrl+T " << key << " drew nothing";
      ::usleep(200);
    }
  }
  ASSERT_TRUE(waitUntilInSystemCall(session.pid(), {SYS_write}, kWait)) << "the output never stalled";
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(session.pid(), SIGTERM);
  const std::optional<int> status = session.waitForExitUnread(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  const std::optional<termios> after = session.terminalSettings();
  ASSERT_TRUE(after.has_value());
  testing::expectSameSettings(*before, *after);
}

// ---- A flood of refused input ----

// A file of answers of 256 MiB of NULs, the screen on a terminal: each group
// of 16 is refused with a bell once the entry is full, but the bells of one
// burst ring once, so nothing piles up and the run ends as any answer file
// that ends in an entry does.
TEST(TerminalFlood, HugeFileOfNulsKeepsMemoryFlatAndRingsAHandfulOfBells) {
  char path[] = "/tmp/torvanel-nuls-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // A sparse file: NULs that take no disk.
  ASSERT_EQ(::ftruncate(fd, off_t{256} * 1024 * 1024), 0);
  ::close(fd);
  PtySession::Options options;
  // Without the allocator's quarantine of freed blocks, so that a sanitizer
  // build measures what the program itself holds.
  options.environment.emplace_back("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0");
  options.measurePeakMemory = true;
  PtySession session({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TORVANEL_EXECUTABLE, path}, options);
  const std::optional<int> status = session.waitForExit(240s);
  std::remove(path);
  ASSERT_TRUE(status.has_value()) << screenDump(session);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(session.screen().showsText("Input past end of file")) << screenDump(session);
  EXPECT_LE(session.bellCount(), 5);
  EXPECT_GE(session.bellCount(), 1);
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kMostKiB = 64 * 1024;  // the sanitizer's own shadow memory included
#else
  constexpr long kMostKiB = 8 * 1024;
#endif
  const std::optional<long> peak = session.peakMemoryKiB();
  ASSERT_TRUE(peak.has_value()) << "no peak memory reported";
  EXPECT_LE(*peak, kMostKiB);
  std::printf("long run: 256 MiB of NULs, peak memory %ld KiB, %d bells\n", *peak, session.bellCount());
}

// ---- Terminals that cannot be drawn on ----

struct DumbCase {
  const char* name;
  const char* run;   // how the shell starts the program
  const char* term;  // TERM for the shell (nullptr: as the test has it)
};

class DumbTerminal : public ::testing::TestWithParam<DumbCase> {};

// TERM unset, empty or dumb: the terminal is a stream, as if both standard
// streams were redirected. The terminal's own line mode edits the typed
// lines (here without echo, and without turning LF into CR LF, so that the
// terminal receives exactly the program's bytes).
TEST_P(DumbTerminal, IsUsedAsAStream) {
  PtySession::Options options;
  if (GetParam().term != nullptr) options.environment = {{"TERM", GetParam().term}};
  PtySession session({"/bin/sh", "-c",
                      std::string("stty -echo -onlcr; echo ready; read line; ") + GetParam().run,
                      TORVANEL_EXECUTABLE},
                     options);
  ASSERT_TRUE(session.waitForText("ready", kWait)) << screenDump(session);
  session.send("\r");
  session.send("2\r6\r45.4\r111.2\r2\r1.5\r17\r\r2\r");
  expectNormalExit(session);
  testing::Transcript expected;
  expected.text("ready\n").instructionScreen("2").exampleAnswer().closingScreen("2").line("END");
  EXPECT_EQ(session.output(), expected.bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DumbTerminal,
    ::testing::Values(DumbCase{"Dumb", "exec \"$0\"", "dumb"}, DumbCase{"Empty", "exec \"$0\"", ""},
                      DumbCase{"Unset", "exec env -u TERM \"$0\"", nullptr}),
    [](const ::testing::TestParamInfo<DumbCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvanel
