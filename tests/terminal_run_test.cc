// The built program run on a pseudo-terminal of 25 rows by 80 columns, its
// screen read back through a real terminal emulator, and driven from the
// keyboard as a handicapper would drive it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ending_signals.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::expectExitStatusZero;
using testing::kExampleTyped;
using testing::kInstructionPrompt;
using testing::kKeyPrompt;
using testing::kStartOverPrompt;
using testing::padded;
using testing::pressKeysUntilExit;
using testing::readFile;
using testing::screenDump;
using testing::typeAtPrompt;
using testing::TypedEntry;
using testing::waitUntil;

constexpr auto kWait = testing::kProgramWait;
constexpr std::string_view kAddress = " at address [0-9A-F]{4}:[0-9A-F]{4} *";

// Keys as an xterm sends them.
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kCtrlC = "\x03";
constexpr std::string_view kCtrlT = "\x14";

// libvterm's cursor shapes.
constexpr int kBlock = 1;
constexpr int kUnderline = 2;

PtySession startProgram() { return PtySession({TORVANEL_EXECUTABLE}); }

::testing::AssertionResult waitForCursor(PtySession& session, int row, int column) {
  return waitUntil(
      session, [&] { return session.cursorRow() == row && session.cursorColumn() == column; },
      kWait, "the cursor at row " + std::to_string(row) + ", column " + std::to_string(column));
}

// The screen rows 1 to 25, each compared whole (blanks to column 80).
void expectRows(const PtySession& session, const std::vector<std::string>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(session.rowText(row), padded(rows[i])) << "row " << row;
  }
}

void expectInstructionScreen(const PtySession& session, std::string_view answer = "") {
  std::vector<std::string> rows = testing::instructionRows();
  rows.push_back(std::string(kInstructionPrompt) + std::string(answer));
  expectRows(session, rows);
}

// The worked example's entries typed at their prompts, up to the pause,
// which is left waiting.
::testing::AssertionResult typeExampleAnswer(PtySession& session) {
  const std::span<const TypedEntry> run(kExampleTyped);
  for (const TypedEntry& entry : run.subspan(1, run.size() - 2)) {
    if (auto typed = typeAtPrompt(session, entry); !typed) return typed;
  }
  return typeAtPrompt(session, {run.back().row, run.back().prompt, ""});
}

TEST(TerminalRun, InstructionScreenAsksWithTheCursorAfterTheQuestion) {
  PtySession session = startProgram();
  ASSERT_TRUE(session.waitForText(kInstructionPrompt, kWait, 23)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 23, 63));
  expectInstructionScreen(session);
  EXPECT_EQ(session.rowText(24), padded(""));
  EXPECT_EQ(session.rowText(25), padded(""));
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(session.cursorShape(), kUnderline);
  // One colour pair on every cell, the blank ones included.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_TRUE(session.screen().cellIsGreyOnBlack(row, column))
          << "row " << row << ", column " << column;
    }
  }
}

TEST(TerminalRun, WorkedExampleScreenThenStartOverAndEnd) {
  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
  ASSERT_TRUE(typeExampleAnswer(session));
  ASSERT_TRUE(waitForCursor(session, 21, 27));
  std::vector<std::string> screen = testing::exampleAnswerRows();
  screen.resize(25);
  expectRows(session, screen);

  // The closing screen: everything cleared, the question on row 24.
  session.send("\r");
  ASSERT_TRUE(session.waitForText(kStartOverPrompt, kWait, 24)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 24, 34));
  std::vector<std::string> closing(25);
  closing[23] = kStartOverPrompt;
  expectRows(session, closing);

  // 3 starts over: the instruction screen again from row 1.
  session.send("3\r");
  ASSERT_TRUE(session.waitForText(kInstructionPrompt, kWait, 23)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 23, 63));
  expectInstructionScreen(session);

  // A second answer; then an empty line at the question ends the run.
  session.send("2\r");
  ASSERT_TRUE(typeExampleAnswer(session));
  session.send("\r");
  ASSERT_TRUE(typeAtPrompt(session, {24, kStartOverPrompt, "\r"}));
  ASSERT_TRUE(session.waitForText("END", kWait, 23)) << screenDump(session);
  expectExitStatusZero(session.waitForExit(kWait));
  // "END" stays; the two scrolls have moved the question above it.
  std::vector<std::string> ended(25);
  ended[21] = kStartOverPrompt;
  ended[22] = "END";
  expectRows(session, ended);
  EXPECT_EQ(session.cursorRow(), 24);
  EXPECT_EQ(session.cursorColumn(), 1);
  EXPECT_TRUE(session.cursorVisible());
}

// A division by zero in the first E% (EPR 100 and FFR -100 make TPR 0):
// the report stands below the "LENGTHS " line and its empty line, on the
// row after the one the cursor stood on, and a key ends the run.
TEST(TerminalRun, FailureReportWaitsForOneKey) {
  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {1, "Distance   ? ", "6\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {3, "A-TIME   ? ", "44\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {5, "B-TIME   ? ", "146\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {7, "LB1   ? ", "0\r"}));
  // The x is typed ahead while the report is written: it must not answer
  // the key prompt.
  ASSERT_TRUE(typeAtPrompt(session, {9, "LB2   ? ", "0\rx"}));
  ASSERT_TRUE(session.waitForText(kKeyPrompt, kWait, 18)) << screenDump(session);
  expectRows(session, {
      "Distance   ? 6", "", "A-TIME   ? 44", "", "B-TIME   ? 146", "", "LB1   ? 0", "",
      "LB2   ? 0", "",
      "TIMES  44      146 ",
      "",
      "LENGTHS  0    0   DISTANCE  6 ",
      "",  // +1, the dialogue's empty line
      "",  // +2, where the cursor stood: the variant is never asked
  });
  EXPECT_THAT(session.rowText(16), ::testing::MatchesRegex(
                                       "Division by zero in module TORVANEL" + std::string(kAddress)));
  EXPECT_EQ(session.rowText(17), padded(""));
  EXPECT_EQ(session.rowText(18), padded(kKeyPrompt));
  EXPECT_FALSE(session.screen().showsText("VARIANT"));
  // Past the pause and the discard, the program waits for a key: the x
  // typed ahead would have ended it instead.
  EXPECT_TRUE(waitUntilInSystemCall(session.pid(), {SYS_ppoll, SYS_read}, kWait))
      << "a key typed ahead ended the prompt";

  expectExitStatusZero(pressKeysUntilExit(session));
  EXPECT_EQ(testing::firstCharacterDrawnUnderVisibleCursor(session.output()), std::string::npos);
  // The key is not shown; the shell would go on from the row below.
  EXPECT_EQ(session.rowText(18), padded(kKeyPrompt));
  EXPECT_EQ(session.rowText(19), padded(""));
  EXPECT_EQ(session.cursorRow(), 19);
  EXPECT_EQ(session.cursorColumn(), 1);
  EXPECT_TRUE(session.cursorVisible());
}

// Ctrl+C during the distance entry: "*Break*" right after the text typed so
// far, wherever the cursor stood in it, the key prompt on the next row.
TEST(TerminalRun, BreakDuringAnEntry) {
  struct Case {
    std::string keys;
    std::string entryRow;
  };
  const Case cases[] = {
      {"6" + std::string(kCtrlC), "Distance   ? 6*Break*"},
      {"65" + std::string(kLeft) + std::string(kLeft) + std::string(kCtrlC),
       "Distance   ? 65*Break*"},
      {std::string(kInsert) + "7" + std::string(kCtrlC), "Distance   ? 7*Break*"},
      {std::string(kCtrlC), "Distance   ? *Break*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryRow);
    PtySession session = startProgram();
    ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
    ASSERT_TRUE(typeAtPrompt(session, {1, "Distance   ? ", c.keys}));
    ASSERT_TRUE(session.waitForText(kKeyPrompt, kWait, 2)) << screenDump(session);
    EXPECT_EQ(session.rowText(1), padded(c.entryRow));
    EXPECT_EQ(session.rowText(2), padded(kKeyPrompt));
    expectExitStatusZero(pressKeysUntilExit(session));
    EXPECT_EQ(session.cursorRow(), 3);
    EXPECT_EQ(session.cursorColumn(), 1);
    EXPECT_TRUE(session.cursorVisible());
  }
}

// Ctrl+T shows the labels of the function keys 1 to 10 on row 25, eight
// columns each; the entry and its cursor stay. The line survives cleared
// screens and the scrolling of rows 1 to 24, and a second Ctrl+T blanks it.
TEST(TerminalRun, CtrlTSwitchesTheFunctionKeyLine) {
  std::string labels;
  for (int key = 1; key <= 10; ++key) labels += padded(std::to_string(key), 8);
  ASSERT_EQ(labels.size(), 80u);
  ASSERT_EQ(labels.substr(72, 2), "10");

  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2"}));
  ASSERT_TRUE(waitForCursor(session, 23, 64));
  session.send(kCtrlT);
  ASSERT_TRUE(session.waitForText("1       2", kWait, 25)) << screenDump(session);
  EXPECT_EQ(session.rowText(25), labels);
  EXPECT_EQ(session.rowText(23), padded(std::string(kInstructionPrompt) + "2"));
  ASSERT_TRUE(waitForCursor(session, 23, 64));
  EXPECT_TRUE(session.cursorVisible());

  // The entry goes on where it was; the answer's clear screen draws the
  // label line again.
  session.send("\r");
  ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 1)) << screenDump(session);
  EXPECT_EQ(session.rowText(25), labels);
  EXPECT_EQ(session.rowText(23), padded(""));

  // The closing screen scrolls the window twice; row 25 stays.
  ASSERT_TRUE(typeExampleAnswer(session));
  session.send("\r");
  ASSERT_TRUE(session.waitForText(kStartOverPrompt, kWait, 24)) << screenDump(session);
  EXPECT_EQ(session.rowText(25), labels);

  session.send(kCtrlT);
  ASSERT_TRUE(waitUntil(session, [&] { return session.rowText(25) == padded(""); }, kWait,
                        "row 25 blanked"));
  ASSERT_TRUE(waitForCursor(session, 24, 34));
  EXPECT_EQ(session.rowText(24), padded(kStartOverPrompt));
  session.send("2\r");
  expectExitStatusZero(session.waitForExit(kWait));
  EXPECT_TRUE(session.screen().showsText("END", 23)) << screenDump(session);
}

// Overwrite, Home, Ins and Left at the distance entry, the cursor (and its
// shape: underline to overwrite, block to insert) followed step by step.
// The line accepted is the text on the screen: the echo shows it as the
// distance.
TEST(TerminalRun, EditingAnEntryWithOverwriteInsertHomeAndLeft) {
  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
  ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 1)) << screenDump(session);
  struct Step {
    std::string keys;
    std::string text;  // the entry as shown after the prompt
    int column;        // the cursor's column
    int shape;
  };
  const Step steps[] = {
      {"", "", 14, kUnderline},
      {"123", "123", 17, kUnderline},
      {std::string(kHome), "123", 14, kUnderline},
      {"4", "423", 15, kUnderline},               // overwrites the 1
      {std::string(kInsert), "423", 15, kBlock},  // insert mode
      {"56", "45623", 17, kBlock},                // inserted before the 2
      {std::string(kLeft), "45623", 16, kUnderline},  // Left ends insert mode
      {"9", "45923", 17, kUnderline},             // overwrites the 6
      {std::string(kInsert) + std::string(kHome), "45923", 14, kUnderline},  // so does Home
      {"7", "75923", 15, kUnderline},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("after keys giving " + step.text);
    session.send(step.keys);
    const std::string row = padded("Distance   ? " + step.text);
    ASSERT_TRUE(waitUntil(
        session,
        [&] {
          return session.rowText(1) == row && session.cursorColumn() == step.column &&
                 session.cursorShape() == step.shape && session.cursorVisible();
        },
        kWait, "the entry " + step.text));
    EXPECT_EQ(session.cursorRow(), 1);
  }
  // Enter takes the whole text whatever the cursor's place.
  session.send("\r");
  ASSERT_TRUE(typeAtPrompt(session, {3, "A-TIME   ? ", "46\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {5, "B-TIME   ? ", "111.2\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {7, "LB1   ? ", "0\r"}));
  ASSERT_TRUE(typeAtPrompt(session, {9, "LB2   ? ", "0\r"}));
  ASSERT_TRUE(session.waitForText("LENGTHS", kWait, 13)) << screenDump(session);
  EXPECT_EQ(session.rowText(13), padded("LENGTHS  0    0   DISTANCE  75923 "));
}

// An entry longer than the rest of its row goes on at column 1 of the next
// row, and the cursor follows it across the row edge both ways. The line
// holds 255 characters: the 256th is refused with the bell. Up rings the
// bell too; F1 does nothing.
TEST(TerminalRun, LongEntryWrapsAndStopsAt255Characters) {
  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
  ASSERT_TRUE(waitForCursor(session, 1, 14));
  // Columns 14 to 80 of row 1 take 67 characters; the 68th is on row 2.
  const std::string first(67, '1');
  session.send(first + "2");
  ASSERT_TRUE(waitForCursor(session, 2, 2));
  EXPECT_EQ(session.rowText(1), "Distance   ? " + first);
  EXPECT_EQ(session.rowText(2), padded("2"));
  session.send(std::string(kLeft) + std::string(kLeft));
  ASSERT_TRUE(waitForCursor(session, 1, 80));

  const int bells = session.bellCount();
  session.send("\x1b[A");  // Up
  session.send("\x1bOP");  // F1
  // End, then the line filled to 255 characters: 68 + 187.
  session.send("\x1b[F" + std::string(187, '3'));
  // 13 + 255 characters end in column 28 of row 4.
  ASSERT_TRUE(waitForCursor(session, 4, 29));
  EXPECT_EQ(session.rowText(4), padded(std::string(28, '3')));
  EXPECT_EQ(session.bellCount(), bells + 1) << "one bell, for Up";
  session.send("4");
  ASSERT_TRUE(waitUntil(session, [&] { return session.bellCount() == bells + 2; }, kWait,
                        "the bell for the 256th character"));
  EXPECT_EQ(session.rowText(4), padded(std::string(28, '3')));
  EXPECT_EQ(session.cursorRow(), 4);
  EXPECT_EQ(session.cursorColumn(), 29);
}

// ---- The terminal given back ----

// The program started by a shell with terminal settings of its own; the
// program then takes the shell's place (same process). With `output`, the
// program's standard output goes to that file.
PtySession startFromShell(const testing::TemporaryFile* output = nullptr) {
  const std::string run = output != nullptr ? "exec \"$0\" > \"$1\"" : "exec \"$0\"";
  return PtySession({"/bin/sh", "-c", testing::withOwnTerminalSettings(run), TORVANEL_EXECUTABLE,
                     output != nullptr ? output->path() : ""});
}

enum class Ending { Exits, KeyPrompt, Signal };

struct EndingCase {
  std::string name;
  bool outputToFile;   // standard output redirected, the keyboard a terminal
  std::string keys;    // typed once the program has asked its first question
  Ending ending;
  int signal;          // sent from outside, for Ending::Signal
};

// Whatever way the run ends, the terminal's settings afterwards are the ones
// it had before the program started; while it runs they are raw.
TEST(TerminalRun, TerminalSettingsAreGivenBackAtEveryEnding) {
  const std::string wholeRun = "2\r6\r45.4\r111.2\r2\r1.5\r17\r\r2\r";
  const std::string failure = "2\r6\r44\r146\r0\r0\r";
  const std::string brk = "2\r6" + std::string(kCtrlC);
  std::vector<EndingCase> cases = {
      {"normal end", false, wholeRun, Ending::Exits, 0},
      {"failure", false, failure, Ending::KeyPrompt, 0},
      {"break", false, brk, Ending::KeyPrompt, 0},
      {"SIGTERM at the distance", false, "2\r", Ending::Signal, SIGTERM},
      {"normal end, output to a file", true, wholeRun, Ending::Exits, 0},
      {"failure, output to a file", true, failure, Ending::Exits, 0},
      {"break, output to a file", true, brk, Ending::Exits, 0},
      {"SIGTERM, output to a file", true, "2\r", Ending::Signal, SIGTERM},
  };
  // Every ending signal at the first question.
  for (const int sig : testing::kEndingSignals) {
    cases.push_back({::strsignal(sig), false, "", Ending::Signal, sig});
  }
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFile output;
    PtySession session = startFromShell(c.outputToFile ? &output : nullptr);
    ASSERT_TRUE(session.waitForText("ready", kWait)) << screenDump(session);
    const std::optional<termios> before = session.terminalSettings();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->c_cc[VINTR], '\x18');
    session.send("\r");

    // Asked: the program has set the terminal up and handles the signals.
    ASSERT_TRUE(waitUntil(
        session,
        [&] {
          return c.outputToFile ? readFile(output.path()).ends_with(kInstructionPrompt)
                                : session.screen().showsText(kInstructionPrompt, 23);
        },
        kWait, "the first question"));
    const std::optional<termios> during = session.terminalSettings();
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during->c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(during->c_oflag & OPOST, 0u);

    session.send(c.keys);
    std::optional<int> status;
    switch (c.ending) {
      case Ending::Exits:
        status = session.waitForExit(kWait);
        break;
      case Ending::KeyPrompt:
        ASSERT_TRUE(session.waitForText(kKeyPrompt, kWait)) << screenDump(session);
        status = pressKeysUntilExit(session);
        break;
      case Ending::Signal:
        if (!c.keys.empty() && !c.outputToFile) {
          ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 1)) << screenDump(session);
        }
        ::kill(session.pid(), c.signal);
        status = session.waitForExit(kWait);
        break;
    }
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << screenDump(session);
    if (c.ending == Ending::Signal) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
      EXPECT_EQ(WTERMSIG(*status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    const std::optional<termios> after = session.terminalSettings();
    ASSERT_TRUE(after.has_value());
    testing::expectSameSettings(*before, *after);
    if (!c.outputToFile) {
      EXPECT_TRUE(session.cursorVisible());
    }
  }
}

// The cursor shows only while an entry waits for a key, in the column after
// what is typed; whatever the program draws, it draws with the cursor hidden.
// At the end the cursor is shown again in the user's own shape.
TEST(TerminalRun, CursorIsShownOnlyWhileAnEntryWaits) {
  PtySession session = startProgram();
  ASSERT_TRUE(typeAtPrompt(session, {23, kInstructionPrompt, "2\r"}));
  ASSERT_TRUE(waitForCursor(session, 1, 14));
  EXPECT_TRUE(session.cursorVisible());
  // A refused line, then the prompt again with a new line in overwrite mode.
  session.send(std::string(kInsert) + "12X\r");
  ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 4)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 4, 14));
  expectRows(session, {"Distance   ? 12X", "", "Redo from start", "Distance   ? "});
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(session.cursorShape(), kUnderline);

  // The rest of the worked example typed ahead in one go, to the end.
  session.send("6\r45.4\r111.2\r2\r1.5\r17\r\r2\r");
  expectExitStatusZero(session.waitForExit(kWait));
  ASSERT_TRUE(session.screen().showsText("END", 23)) << screenDump(session);
  const std::string& output = session.output();
  const std::size_t drawn = testing::firstCharacterDrawnUnderVisibleCursor(output);
  EXPECT_EQ(drawn, std::string::npos) << "at byte " << drawn << " of " << output.size();
  EXPECT_TRUE(session.cursorVisible());
  // The last cursor shape sent is the terminal's default.
  const std::size_t userShape = output.rfind("\x1b[0 q");
  ASSERT_NE(userShape, std::string::npos);
  EXPECT_EQ(output.find("\x1b[4 q", userShape), std::string::npos);
  EXPECT_EQ(output.find("\x1b[2 q", userShape), std::string::npos);
}

// The keyboard a terminal, the standard output a file: the file receives
// the screens as text lines, with each entry written whole when Enter is
// pressed, exactly as when both are redirected; the typed characters are
// shown on the terminal while they are edited.
TEST(TerminalRun, KeyboardOnTheTerminalOutputToAFile) {
  testing::TemporaryFile output;
  PtySession session = PtySession(
      {"/bin/sh", "-c", "exec \"$0\" > \"$1\"", TORVANEL_EXECUTABLE, output.path()});
  const auto fileEndsWith = [&](std::string_view tail) {
    return waitUntil(session, [&] { return readFile(output.path()).ends_with(tail); }, kWait,
                     "the file ending in \"" + std::string(tail) + "\"\n" + readFile(output.path()));
  };
  ASSERT_TRUE(fileEndsWith(kInstructionPrompt));
  const std::pair<std::string_view, std::string_view> entries[] = {
      {kInstructionPrompt, "2"},    {"Distance   ? ", "6"}, {"A-TIME   ? ", "45.4"},
      {"B-TIME   ? ", "111.2"},     {"LB1   ? ", "2"},      {"LB2   ? ", "1.5"},
      {"VARIANT  ? ", "17"},        {"continue ? ", ""},    {kStartOverPrompt, "2"},
  };
  for (const auto& [prompt, typed] : entries) {
    SCOPED_TRACE(prompt);
    ASSERT_TRUE(fileEndsWith(prompt));
    session.send(typed);
    if (!typed.empty()) {
      // Drawn on the terminal, just before the cursor.
      ASSERT_TRUE(waitUntil(
          session,
          [&] {
            const int end = session.cursorColumn() - 1;
            const int start = end - static_cast<int>(typed.size());
            return start >= 0 && session.rowText(session.cursorRow())
                                         .substr(static_cast<size_t>(start), typed.size()) == typed;
          },
          kWait, "the typed " + std::string(typed)));
      // Not yet in the file: the entry goes there whole, at Enter.
      EXPECT_TRUE(readFile(output.path()).ends_with(prompt));
    }
    session.send("\r");
  }
  expectExitStatusZero(session.waitForExit(kWait));

  testing::Transcript expected;
  expected.instructionScreen("2")
      .exampleAnswer()
      .closingScreen("2")
      .line("END");
  EXPECT_EQ(readFile(output.path()), expected.bytes());
}

// An answer file on the standard input, the screen on a terminal: the bytes
// of each line are shown as they are typed, editing bytes included, and the
// run ends without the key prompt (there is no keyboard to press a key on).
TEST(TerminalRun, AnswerFileShownOnTheTerminal) {
  testing::TemporaryFile answers;
  {
    // 7 taken back by a backspace, "99" erased by Esc, LF and CR LF line ends.
    std::ofstream file(answers.path(), std::ios::binary);
    file << "2\n7\b6\n45.4\r\n99\x1b" "111.2\n2\n1.5\n17\n\n2\n";
  }
  PtySession session({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TORVANEL_EXECUTABLE, answers.path()});
  expectExitStatusZero(session.waitForExit(kWait));
  std::vector<std::string> ended(25);
  ended[21] = std::string(kStartOverPrompt) + "2";
  ended[22] = "END";
  expectRows(session, ended);
  EXPECT_EQ(session.output().find(kKeyPrompt), std::string::npos);

  // The answer screen as it stood before the closing screen cleared it:
  // the same screen drawn from the same bytes with the pause left open.
  testing::TemporaryFile unfinished;
  {
    std::ofstream file(unfinished.path(), std::ios::binary);
    file << "2\n7\b6\n45.4\r\n99\x1b" "111.2\n2\n1.5\n17\n";
  }
  PtySession paused({"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TORVANEL_EXECUTABLE, unfinished.path()});
  expectExitStatusZero(paused.waitForExit(kWait));
  std::vector<std::string> screen = testing::exampleAnswerRows();
  screen.push_back("Input past end of file in module TORVANEL at address 1B07:06A4");
  expectRows(paused, screen);
  EXPECT_EQ(paused.output().find(kKeyPrompt), std::string::npos);
}

}  // namespace
}  // namespace torvanel
