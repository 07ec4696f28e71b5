// The built program run on a pseudo-terminal of 25 rows by 80 columns, its
// screen read back through a real terminal emulator, and driven from the
// keyboard as a handicapper would drive it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::padded;
using testing::screenDump;

// Long enough for a run under the sanitizers on a busy machine; a passing
// test waits only as long as the program takes to draw.
constexpr auto kWait = 10s;

constexpr std::string_view kQuestion =
    "         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER? ";
constexpr std::string_view kStartOver = "Start over? 2=no...3=Yes ENTER ? ";
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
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

// Waits for `prompt` on `row`, then types `keys`.
::testing::AssertionResult answer(PtySession& session, int row, std::string_view prompt,
                                  std::string_view keys) {
  if (!session.waitForText(prompt, kWait, row)) {
    return ::testing::AssertionFailure()
           << "never saw \"" << prompt << "\" on row " << row << "\n" << screenDump(session);
  }
  session.send(keys);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult waitForCursor(PtySession& session, int row, int column) {
  return testing::waitUntil(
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
  expectRows(session, {
      "",
      std::string(26, ' ') + "TORVANEL INSTRUCTIONS",
      "USE 4 FURLONG CALL FOR A-TIME ON SPRINTS OR 6 FURLONG CALL ON ROUTES,",
      "USE FINAL CALL FOR B-TIME.",
      "",
      "TRACK VARIANT IS THE RACING FORM VARIANT AS PRINTED IN FORM. ",
      "",
      "CONVERT FIFTHS FRACTIONS TO TENTHS.1/5=.2; 2/5=.4;3/5=.6;4/5=/8.......",
      "LB'S:",
      "      NS=.06, HD=.15,NK=.2, 1/4=.25, 1/2=.5 FOR LB'S (LB=LENGTHS BACK)",
      "Distances:",
      "      4.5=4.5f.. 5f 5.5f 6f 6.5f 7f 7.5f 14=1mi40 17=1mi70 8f 8.5f 9f 9.5f ",
      "Rating:",
      "      EPR=EARLY RATING , FFR=FINAL RATING, (EPR+FFR=TPR)",
      "      TPR=TOTAL RATING,  E%=EPR/FFR,  S-RATE = SPRINT RATING",
      "",
  });
  // The two book lines: their first words are fixed, the rest names a book.
  const std::string tprBook = session.rowText(17);
  const std::string sRateBook = session.rowText(18);
  EXPECT_THAT(tprBook, ::testing::StartsWith("RESOURCE BOOK FOR TPR'S..."));
  EXPECT_EQ(tprBook.find_last_not_of(' ') + 1, 63u) << tprBook;
  EXPECT_THAT(sRateBook, ::testing::StartsWith("RESOURCE BOOK FOR S-RATE..."));
  EXPECT_EQ(sRateBook.find_last_not_of(' ') + 1, 60u) << sRateBook;
  EXPECT_EQ(session.rowText(19),
            padded("THIS PROGRAM IS NOT AFFILIATED WITH THE ABOVE BOOKS OR THEIR AUTHORS"));
  EXPECT_EQ(session.rowText(20), padded(""));
  EXPECT_EQ(session.rowText(21), padded("TORVANEL IS NOT AFFILIATED TO ABOVE AUTHORS OR BOOKS "));
  EXPECT_EQ(session.rowText(22), padded(""));
  EXPECT_EQ(session.rowText(23), padded(std::string(kQuestion) + std::string(answer)));
}

// Keeps pressing a key until the program ends: the key prompt throws away
// what is typed during its short pause, and the first key after it ends the
// run. The wait status.
[[maybe_unused]] std::optional<int> pressKeysUntilExit(PtySession& session) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    session.send("x");
    if (const auto status = session.waitForExit(100ms)) return status;
  }
  return std::nullopt;
}

void expectExitStatusZero(const std::optional<int>& status) {
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// The running line of the worked example, each entry typed at its prompt.
struct Entry {
  int row;
  std::string_view prompt;
  std::string_view keys;
};
constexpr Entry kExampleEntries[] = {
    {1, "Distance   ? ", "6\r"}, {3, "A-TIME   ? ", "45.4\r"}, {5, "B-TIME   ? ", "111.2\r"},
    {7, "LB1   ? ", "2\r"},       {9, "LB2   ? ", "1.5\r"},     {15, "VARIANT  ? ", "17\r"},
};

::testing::AssertionResult typeExampleAnswer(PtySession& session) {
  for (const Entry& entry : kExampleEntries) {
    if (auto typed = answer(session, entry.row, entry.prompt, entry.keys); !typed) return typed;
  }
  return answer(session, 21, "Press ENTER to continue ? ", "");
}

TEST(TerminalRun, InstructionScreenAsksWithTheCursorAfterTheQuestion) {
  PtySession session = startProgram();
  ASSERT_TRUE(session.waitForText(kQuestion, kWait, 23)) << screenDump(session);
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
  ASSERT_TRUE(answer(session, 23, kQuestion, "2\r"));
  ASSERT_TRUE(typeExampleAnswer(session));
  ASSERT_TRUE(waitForCursor(session, 21, 27));
  expectRows(session, {
      "Distance   ? 6",
      "",
      "A-TIME   ? 45.4",
      "",
      "B-TIME   ? 111.2",
      "",
      "LB1   ? 2",
      "",
      "LB2   ? 1.5",
      "",
      "TIMES  45.4    111.2 ",
      "",
      "LENGTHS  2    1.5   DISTANCE  6 ",
      "",
      "VARIANT  ? 17",
      "",
      "EPR  90.99999   FFR 81.50002 ",
      "",
      "TPR 172.5  E% 52  S-RATE 941 ",
      "",
      "Press ENTER to continue ? ",
      "", "", "", "",
  });

  // The closing screen: everything cleared, the question on row 24.
  session.send("\r");
  ASSERT_TRUE(session.waitForText(kStartOver, kWait, 24)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 24, 34));
  std::vector<std::string> closing(25);
  closing[23] = kStartOver;
  expectRows(session, closing);

  // 3 starts over: the instruction screen again from row 1.
  session.send("3\r");
  ASSERT_TRUE(session.waitForText(kQuestion, kWait, 23)) << screenDump(session);
  ASSERT_TRUE(waitForCursor(session, 23, 63));
  expectInstructionScreen(session);

  // A second answer; then an empty line at the question ends the run.
  session.send("2\r");
  ASSERT_TRUE(typeExampleAnswer(session));
  session.send("\r");
  ASSERT_TRUE(answer(session, 24, kStartOver, "\r"));
  ASSERT_TRUE(session.waitForText("END", kWait, 23)) << screenDump(session);
  expectExitStatusZero(session.waitForExit(kWait));
  // "END" stays; the two scrolls have moved the question above it.
  std::vector<std::string> ended(25);
  ended[21] = kStartOver;
  ended[22] = "END";
  expectRows(session, ended);
  EXPECT_EQ(session.cursorRow(), 24);
  EXPECT_EQ(session.cursorColumn(), 1);
  EXPECT_TRUE(session.cursorVisible());
}

}  // namespace
}  // namespace torvanel
