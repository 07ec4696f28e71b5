// The built program on the terminals a newcomer meets first: one that cannot
// be drawn on (TERM=dumb, its line mode echoing), a narrow window, a window
// of one row, and a screen left to itself while the keys come from a quiet
// pipe. Each runs on two terminal emulators: libvterm, and tmux, which
// treats some sequences differently (a scrolling region of one row), as a
// user of a multiplexer sees it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/command_runner.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"
#include "tests/tmux_session.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::padded;

// Long enough for a run under the sanitizers on a busy machine; a passing
// test waits only as long as the program takes to draw.
constexpr auto kWait = 10s;

using testing::kKeyPrompt;
constexpr std::string_view kCtrlC = "\x03";
// The program on a terminal used as a stream, with SIGINT at its default as
// a user's shell gives it: the tests themselves may have been started with
// it ignored (as a background job is), and an ignored SIGINT stays ignored.
constexpr std::string_view kRunAsStream = "export TERM=dumb\nenv --default-signal=INT \"$TORVANEL\"";

// ---- One program run on a terminal, seen as a person sees it ----

enum class Emulator { Libvterm, Tmux };

class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual bool started() const = 0;
  virtual void send(std::string_view bytes) = 0;
  virtual void resize(int rows, int columns) = 0;
  // Bytes on the screen that the program did not write.
  virtual void show(std::string_view bytes) = 0;
  // The rows now, each padded to the terminal's width.
  virtual std::vector<std::string> rows() = 0;
  virtual int cursorRow() = 0;
  virtual int cursorColumn() = 0;
  // Whether the terminal's line mode echoes what is typed.
  virtual bool echoing() = 0;
  // The script's exit code (128 + the signal when one ended it), once it
  // has ended.
  virtual std::optional<int> exitCode() = 0;
  virtual std::filesystem::path directory() const = 0;
};

// The script's own lines, after TORVANEL (the program) and WORK (a folder
// of the run's own) are set.
std::string withNames(std::string_view script, const std::filesystem::path& work) {
  return "TORVANEL='" + std::string(TORVANEL_EXECUTABLE) + "'\nWORK='" + work.string() +
         "'\nexport LC_ALL=C.UTF-8\n" + std::string(script);
}

class LibvtermTerminal final : public Terminal {
 public:
  LibvtermTerminal(std::string_view script, int rows, int columns)
      : session_({"/bin/sh", "-c", "trap : INT\n" + withNames(script, work_.path())}, sized(rows, columns)) {}
  bool started() const override { return session_.started(); }
  void send(std::string_view bytes) override { session_.send(bytes); }
  void resize(int rows, int columns) override { session_.resize(rows, columns); }
  void show(std::string_view bytes) override { session_.showOnScreen(bytes); }
  std::vector<std::string> rows() override {
    session_.pump(20ms);
    std::vector<std::string> shown;
    for (int row = 1; row <= session_.screen().rows(); ++row) shown.push_back(session_.rowText(row));
    return shown;
  }
  int cursorRow() override {
    session_.pump(1ms);
    return session_.cursorRow();
  }
  int cursorColumn() override {
    session_.pump(1ms);
    return session_.cursorColumn();
  }
  bool echoing() override {
    const std::optional<termios> settings = session_.terminalSettings();
    return settings && (settings->c_lflag & ECHO) != 0;
  }
  std::optional<int> exitCode() override {
    const std::optional<int> status = session_.waitForExit(20ms);
    if (!status) return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  }
  std::filesystem::path directory() const override { return work_.path(); }

 private:
  static PtySession::Options sized(int rows, int columns) {
    PtySession::Options options;
    options.rows = rows;
    options.columns = columns;
    return options;
  }

  testing::TemporaryDirectory work_;
  PtySession session_;
};

class TmuxTerminal final : public Terminal {
 public:
  TmuxTerminal(std::string_view script, int rows, int columns)
      : session_(withNames(script, work_.path()), rows, columns) {}
  bool started() const override { return session_.started(); }
  void send(std::string_view bytes) override { session_.send(bytes); }
  void resize(int rows, int columns) override { session_.resize(rows, columns); }
  void show(std::string_view bytes) override { session_.show(bytes); }
  std::vector<std::string> rows() override { return session_.rows(); }
  int cursorRow() override { return session_.cursorRow(); }
  int cursorColumn() override { return session_.cursorColumn(); }
  bool echoing() override {
    const std::optional<termios> settings = session_.terminalSettings();
    return settings && (settings->c_lflag & ECHO) != 0;
  }
  std::optional<int> exitCode() override { return session_.exitStatus(); }
  std::filesystem::path directory() const override { return work_.path(); }

 private:
  testing::TemporaryDirectory work_;
  testing::TmuxSession session_;
};

std::unique_ptr<Terminal> runOn(Emulator emulator, std::string_view script, int rows, int columns) {
  if (emulator == Emulator::Libvterm) return std::make_unique<LibvtermTerminal>(script, rows, columns);
  return std::make_unique<TmuxTerminal>(script, rows, columns);
}

std::string dump(Terminal& terminal) {
  std::ostringstream out;
  const std::vector<std::string> rows = terminal.rows();
  for (std::size_t row = 0; row < rows.size(); ++row) out << (row + 1) << "|" << rows[row] << "|\n";
  out << "cursor at " << terminal.cursorRow() << "," << terminal.cursorColumn() << "\n";
  return out.str();
}

// Reads the terminal until `condition` holds or the time is up.
::testing::AssertionResult waitFor(Terminal& terminal, const std::function<bool()>& condition,
                                   std::string_view what) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return ::testing::AssertionFailure() << "never " << what << ":\n" << dump(terminal);
    }
    std::this_thread::sleep_for(20ms);
  }
  return ::testing::AssertionSuccess();
}

// The terminal shows `rows` from its row 1 (each padded to its width) and
// the cursor at row, column.
::testing::AssertionResult waitForView(Terminal& terminal, const std::vector<std::string>& rows, int cursorRow,
                                       int cursorColumn, std::string_view what) {
  return waitFor(
      terminal,
      [&] {
        const std::vector<std::string> shown = terminal.rows();
        if (shown.size() < rows.size()) return false;
        for (std::size_t row = 0; row < rows.size(); ++row) {
          if (shown[row] != padded(rows[row], static_cast<int>(shown[row].size()))) return false;
        }
        return terminal.cursorRow() == cursorRow && terminal.cursorColumn() == cursorColumn;
      },
      what);
}

::testing::AssertionResult waitForExitCode(Terminal& terminal, int expected) {
  std::optional<int> code;
  if (!waitFor(terminal, [&] { return (code = terminal.exitCode()).has_value(); }, "ended")) {
    return ::testing::AssertionFailure() << "the program did not end\n" << dump(terminal);
  }
  if (*code == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit code " << *code << "\n" << dump(terminal);
}

// Whether the extended regular expression `pattern` matches all of `text`.
bool matchesWhole(const std::string& text, const std::string& pattern) {
  regex_t compiled;
  if (::regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    ADD_FAILURE() << "not a regular expression: " << pattern;
    return false;
  }
  const bool matched = ::regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  ::regfree(&compiled);
  return matched;
}

// The first row (1-based) that `pattern` matches whole, or 0.
int rowMatching(Terminal& terminal, const std::string& pattern) {
  const std::vector<std::string> rows = terminal.rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (matchesWhole(rows[row], pattern)) return static_cast<int>(row) + 1;
  }
  return 0;
}

// What a terminal of `height` x `width` shows of the screen's `rows` (row 1
// first) when its corner stands on row `top`, column `left`.
std::vector<std::string> viewOf(const std::vector<std::string>& rows, int top, int left, int height, int width) {
  std::vector<std::string> view;
  for (int row = top; row < top + height; ++row) {
    const std::string line = row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)] : "";
    const auto from = static_cast<std::size_t>(left - 1);
    view.push_back(line.size() > from ? line.substr(from, static_cast<std::size_t>(width)) : "");
  }
  return view;
}

// The instruction screen up to its question and "? ", rows 1 to 23.
std::vector<std::string> questionScreen() {
  std::vector<std::string> rows = testing::instructionRows();
  rows.push_back(testing::kInstructionPrompt);
  return rows;
}

// The program's pid, as its script wrote it.
pid_t pidIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

std::string emulatorName(const ::testing::TestParamInfo<Emulator>& info) {
  return info.param == Emulator::Libvterm ? "Libvterm" : "Tmux";
}

// Keys of the worked example up to the closing screen, after the 2 that asks
// for the answer on the screen.
constexpr std::string_view kExampleKeys = "6\r45.4\r111.2\r2\r1.5\r17\r\r";

// ---- A terminal used as a stream (TERM=dumb), its line mode echoing ----

// The key prompt has the terminal in raw mode from its first byte on. A key
// typed during the short pause after it is thrown away, as on a drawn
// terminal: a key, then another after a while, until one is taken and the
// line mode is back. The run then ends with exit code 0, and the key is not
// shown: the row below the prompt is empty, the cursor at its start.
void answerTheKeyPrompt(Terminal& terminal) {
  ASSERT_TRUE(waitFor(terminal, [&] { return !terminal.echoing(); }, "took the terminal for the key"));
  for (int key = 0; key < 10 && !terminal.echoing(); ++key) {
    terminal.send("x");
    const auto taken = std::chrono::steady_clock::now() + 1s;
    while (!terminal.echoing() && std::chrono::steady_clock::now() < taken) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(waitForExitCode(terminal, 0));
  const int prompt = rowMatching(terminal, std::string(kKeyPrompt) + " *");
  ASSERT_GT(prompt, 0) << dump(terminal);
  EXPECT_EQ(terminal.rows()[static_cast<std::size_t>(prompt)], padded("")) << dump(terminal);
  EXPECT_EQ(terminal.cursorRow(), prompt + 1);
  EXPECT_EQ(terminal.cursorColumn(), 1);
}

class StreamTerminal : public ::testing::TestWithParam<Emulator> {};

// The line mode echoes each answer and its line end: the program writes no
// copy, so each answer stands once, on its prompt's row. Ctrl+C during an
// entry is the break: "*Break*" after what the line mode shows of the line
// (it echoes the Ctrl+C as ^C), the key prompt below, and one key press,
// not shown and with no Enter, ends the run with exit code 0.
TEST_P(StreamTerminal, EchoesEachAnswerOnceAndTakesCtrlCAsTheBreak) {
  const std::unique_ptr<Terminal> terminal = runOn(GetParam(), kRunAsStream, 25, 80);
  ASSERT_TRUE(terminal->started());
  const std::string question = "         DO YOU WANT A PRINTED ANSWER\\?\\.\\.\\. 2=NO\\.\\.3=YES\\.\\.ENTER\\? ";
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, question + " *") > 0; }, "asked"));
  terminal->send("2\r");
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, "Distance   \\? *") > 0; }, "asked the distance"));
  terminal->send("6\r");
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, "A-TIME   \\? *") > 0; }, "asked A-TIME"));
  terminal->send("45.4");
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, "A-TIME   \\? 45\\.4 *") > 0; }, "echoed"));
  terminal->send(kCtrlC);
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, std::string(kKeyPrompt) + " *") > 0; },
                      "showed the key prompt"));

  const int asked = rowMatching(*terminal, question + "2 *");
  ASSERT_GT(asked, 0) << "the answer 2 is not on its prompt's row\n" << dump(*terminal);
  const std::vector<std::string> rows = terminal->rows();
  const auto row = [&](int offset) { return rows[static_cast<std::size_t>(asked - 1 + offset)]; };
  EXPECT_EQ(row(1), padded("Distance   ? 6"));
  EXPECT_EQ(row(2), padded(""));
  EXPECT_TRUE(matchesWhole(row(3), "A-TIME   \\? 45\\.4(\\^C)?\\*Break\\* *")) << dump(*terminal);
  EXPECT_EQ(row(4), padded(kKeyPrompt));
  EXPECT_EQ(terminal->exitCode(), std::nullopt) << "ended before the key";

  answerTheKeyPrompt(*terminal);
}

// Ctrl+D at the start of a line ends the line mode's input: the report, and
// the key prompt as on a drawn terminal.
TEST_P(StreamTerminal, EndOfInputReportsAndWaitsForAKey) {
  const std::unique_ptr<Terminal> terminal = runOn(GetParam(), kRunAsStream, 25, 80);
  ASSERT_TRUE(terminal->started());
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, ".*ENTER\\? *") > 0; }, "asked"));
  terminal->send("2\r");
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, "Distance   \\? *") > 0; }, "asked the distance"));
  terminal->send("\x04");
  ASSERT_TRUE(waitFor(*terminal, [&] { return rowMatching(*terminal, std::string(kKeyPrompt) + " *") > 0; },
                      "showed the key prompt"));
  const int report = rowMatching(*terminal, "Input past end of file in module TORVANEL at address [0-9A-F]{4}:[0-9A-F]{4} *");
  ASSERT_GT(report, 0) << dump(*terminal);
  const std::vector<std::string> rows = terminal->rows();
  EXPECT_EQ(rows[static_cast<std::size_t>(report - 2)], padded("Distance   ? "));
  EXPECT_EQ(rows[static_cast<std::size_t>(report)], padded(""));
  EXPECT_EQ(rows[static_cast<std::size_t>(report + 1)], padded(kKeyPrompt));
  answerTheKeyPrompt(*terminal);
}

// The output in a file: the line mode's echo is on the terminal only, so
// the file gets the answers' copies, as from any redirected run; a break
// ends the run at once, with no key prompt.
TEST_P(StreamTerminal, OutputToAFileKeepsTheAnswersAndTheBreak) {
  const std::unique_ptr<Terminal> terminal =
      runOn(GetParam(), std::string(kRunAsStream) + " > \"$WORK/out\"", 25, 80);
  ASSERT_TRUE(terminal->started());
  const std::filesystem::path out = terminal->directory() / "out";
  const auto written = [&] { return testing::readFile(out); };
  const auto ends = [&](std::string_view tail) {
    const std::string bytes = written();
    return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0;
  };
  ASSERT_TRUE(waitFor(*terminal, [&] { return ends(testing::kInstructionPrompt); }, "asked in the file"));
  terminal->send("2\r");
  ASSERT_TRUE(waitFor(*terminal, [&] { return ends("Distance   ? "); }, "asked the distance in the file"));
  terminal->send("6");
  terminal->send(kCtrlC);
  ASSERT_TRUE(waitForExitCode(*terminal, 0));
  testing::Transcript expected;
  expected.instructionScreen("2").text("Distance   ? *Break*");
  EXPECT_EQ(written(), expected.bytes());
}

// Only the line mode's SIGINT is the break: one sent by another process
// ends the program of the signal, as on a drawn terminal.
TEST(StreamTerminalSignal, SigintFromAnotherProcessEndsTheProgram) {
  LibvtermTerminal terminal(
      "export TERM=dumb\necho $$ > \"$WORK/pid\"\nexec env --default-signal=INT \"$TORVANEL\"", 25, 80);
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(waitFor(terminal, [&] { return rowMatching(terminal, ".*ENTER\\? *") > 0; }, "asked"));
  const pid_t pid = pidIn(terminal.directory() / "pid");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_TRUE(waitForExitCode(terminal, 128 + SIGINT));
}

INSTANTIATE_TEST_SUITE_P(Emulators, StreamTerminal, ::testing::Values(Emulator::Libvterm, Emulator::Tmux),
                         emulatorName);

// ---- A narrow terminal: each line seen from its start ----

class NarrowTerminal : public ::testing::TestWithParam<Emulator> {};

// At 40 x 12 the instruction screen's question runs to column 63, so the
// view moves right; the prompts after it fit from column 1 and are shown
// from there, the closing question whole.
TEST_P(NarrowTerminal, ShowsEachPromptThatFitsFromColumnOne) {
  const std::unique_ptr<Terminal> terminal = runOn(GetParam(), "\"$TORVANEL\"", 12, 40);
  ASSERT_TRUE(terminal->started());
  // Rows 12 to 23 from column 24: the question's end, the cursor after it.
  ASSERT_TRUE(waitForView(*terminal, viewOf(questionScreen(), 12, 24, 12, 40), 12, 40, "asked"));
  terminal->send("2\r");
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? "}, 1, 14, "asked the distance"));
  terminal->send(kExampleKeys);
  std::vector<std::string> closing(12);
  closing[11] = std::string(testing::kStartOverPrompt);
  ASSERT_TRUE(waitForView(*terminal, closing, 12, 34, "asked to start over"));
  terminal->send("2\r");
  ASSERT_TRUE(waitForExitCode(*terminal, 0));
}

// A window made 5 x 5 for a moment (the view then moves right to hold the
// cursor) and then 40 columns by 60 rows: the A-TIME prompt is seen from
// its start again, and the rows beyond the screen stay blank.
TEST_P(NarrowTerminal, AfterATinyWindowAWideOneShowsThePromptFromColumnOne) {
  const std::unique_ptr<Terminal> terminal = runOn(GetParam(), "\"$TORVANEL\"", 25, 80);
  ASSERT_TRUE(terminal->started());
  ASSERT_TRUE(waitFor(*terminal, [&] { return terminal->cursorRow() == 23 && terminal->cursorColumn() == 63; },
                      "asked"));
  terminal->send("2\r6\r");
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6", "", "A-TIME   ? "}, 3, 12, "asked A-TIME"));
  terminal->resize(5, 5);
  // Rows 1 to 5 from column 8: the cursor in the view's last column.
  ASSERT_TRUE(waitForView(*terminal, viewOf({"Distance   ? 6", "", "A-TIME   ? "}, 1, 8, 5, 5), 3, 5,
                          "showed the tiny view"));
  terminal->resize(60, 40);
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6", "", "A-TIME   ? "}, 3, 12, "showed the prompt again"));
  terminal->send("45.4\r");
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6", "", "A-TIME   ? 45.4", "", "B-TIME   ? "}, 5, 12,
                          "asked B-TIME"));
}

INSTANTIATE_TEST_SUITE_P(Emulators, NarrowTerminal, ::testing::Values(Emulator::Libvterm, Emulator::Tmux),
                         emulatorName);

// ---- A terminal of one row ----

class OneRowTerminal : public ::testing::TestWithParam<Emulator> {};

// A window made one row high while the program runs: the terminal's
// scrolling region is then one row, which tmux ignores, leaving the cursor
// where it was. The row the cursor is on is shown, exactly, with the
// cursor after what was written; the same after another resize in an
// entry.
TEST_P(OneRowTerminal, ShowsTheCursorsRowAndItsEntry) {
  const std::unique_ptr<Terminal> terminal = runOn(GetParam(), "\"$TORVANEL\"", 25, 80);
  ASSERT_TRUE(terminal->started());
  ASSERT_TRUE(waitForView(*terminal, questionScreen(), 23, 63, "asked"));
  terminal->resize(1, 80);
  ASSERT_TRUE(waitForView(*terminal, {testing::kInstructionPrompt}, 1, 63, "showed the question's row"));
  terminal->send("2\r");
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? "}, 1, 14, "asked the distance"));
  terminal->send("6");
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6"}, 1, 15, "showed the entry"));
  terminal->resize(3, 80);
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6", "", ""}, 1, 15, "showed three rows"));
  terminal->resize(1, 80);
  ASSERT_TRUE(waitForView(*terminal, {"Distance   ? 6"}, 1, 15, "showed the entry's row again"));
  terminal->send("\r");
  ASSERT_TRUE(waitForView(*terminal, {"A-TIME   ? "}, 1, 12, "asked A-TIME"));
}

INSTANTIATE_TEST_SUITE_P(Emulators, OneRowTerminal, ::testing::Values(Emulator::Libvterm, Emulator::Tmux),
                         emulatorName);

// ---- The screen on the terminal, the keys from a quiet pipe ----

enum class Wake { Resize, Continue };

struct QuietCase {
  Emulator emulator;
  Wake wake;
};

class QuietPipe : public ::testing::TestWithParam<QuietCase> {};

// The keys come from a FIFO that stays quiet: a resize, or a stop and
// continue after which the terminal's cells are not what the program drew,
// is drawn at once all the same, long before the next key comes.
TEST_P(QuietPipe, ResizeOrContinueIsDrawnWithoutWaitingForAKey) {
  const QuietCase& c = GetParam();
  // Opened for reading and writing, the FIFO neither blocks the open nor
  // ever ends: the program waits for its bytes for as long as the test likes.
  const std::unique_ptr<Terminal> terminal = runOn(
      c.emulator, "mkfifo \"$WORK/keys\"\necho $$ > \"$WORK/pid\"\nexec \"$TORVANEL\" <> \"$WORK/keys\"", 25, 80);
  ASSERT_TRUE(terminal->started());
  const std::vector<std::string> question = questionScreen();
  ASSERT_TRUE(waitForView(*terminal, question, 23, 63, "asked"));
  const pid_t pid = pidIn(terminal->directory() / "pid");
  ASSERT_GT(pid, 0);

  if (c.wake == Wake::Resize) {
    terminal->resize(12, 40);
    // Rows 12 to 23 from column 24: the question's end at the bottom.
    ASSERT_TRUE(waitForView(*terminal, viewOf(question, 12, 24, 12, 40), 12, 40, "drew the resized view"));
  } else {
    // The stop may not even take hold before the continue (tmux continues
    // a stopped pane at once); the continue is what must be drawn.
    terminal->show("\x1b[2J\x1b[5;5Hleft by another program");
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(waitForView(*terminal, question, 23, 63, "drew the screen again"));
  }

  const int keys = ::open((terminal->directory() / "keys").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(keys, 0);
  ASSERT_EQ(::write(keys, "2\r", 2), 2);
  ::close(keys);
  ASSERT_TRUE(waitFor(*terminal, [&] { return terminal->cursorRow() == 1 && terminal->cursorColumn() == 14; },
                      "asked the distance"));
  EXPECT_EQ(terminal->rows()[0].substr(0, 13), "Distance   ? ");
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuietPipe,
    ::testing::Values(QuietCase{Emulator::Libvterm, Wake::Resize}, QuietCase{Emulator::Libvterm, Wake::Continue},
                      QuietCase{Emulator::Tmux, Wake::Resize}, QuietCase{Emulator::Tmux, Wake::Continue}),
    [](const ::testing::TestParamInfo<QuietCase>& info) {
      return std::string(info.param.emulator == Emulator::Libvterm ? "Libvterm" : "Tmux") +
             (info.param.wake == Wake::Resize ? "Resize" : "Continue");
    });

}  // namespace
}  // namespace torvanel
