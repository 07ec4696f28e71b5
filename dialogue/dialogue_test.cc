// Whole answers driven in-process: the screen model read back row by row and
// the printer's bytes as a fake device received them.
#include "dialogue/dialogue_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_frame.h"
#include "tests/printed_answers_cases.h"
#include "tests/printed_example.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::endingOf;
using testing::ScriptedKeys;
using testing::trimmedRow;

// The members are built in the order they are declared: the printer takes the device, and the
// dialogue refers to the console, the keys and the printer, so it has to stay last. A test scripts
// its entries and then runs; when the script is used up, the next question ends the run as a
// failure with InputPastEndOfFile. Most tests use that to stop at a chosen question with the
// screen still standing.
struct DialogueRun : ::testing::Test {
  Console console{ConsoleDevices{}};
  ScriptedKeys keys;
  FakePrinterDevice device;
  PrinterChannel printer{device, "/dev/lp0"};
  Dialogue dialogue{console, keys, printer, {}};


  void answer(std::initializer_list<const char*> lines) {
    for (const char* line : lines) keys.line(line);
  }
  // runProgram never returns, so the ending it leaves by is the result. Console, record and device
  // outlive it and can be checked afterwards.
  std::optional<ProgramEnding> run() { return endingOf([&] { runProgram(dialogue); }); }
  std::string row(int r) const { return trimmedRow(console.screen(), r); }
  // Rows `first` to `first + size - 1` as the user sees them, trailing blanks dropped.
  void expectRows(int first, const std::vector<std::string>& rows) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = first + static_cast<int>(i);
      EXPECT_EQ(row(r), rows[i]) << "row " << r;
    }
  }
  // The code is compared for failures only. The ASSERT leaves just this helper, not the test that
  // called it.
  void expectEnding(const std::optional<ProgramEnding>& ending, EndingKind kind,
                    RunErrorCode code = RunErrorCode{}) const {
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->kind, kind);
    if (kind == EndingKind::Failure) {
      EXPECT_EQ(ending->code, code);
    }
  }
};

// The example's screen rows as expectRows compares them, trailing blanks dropped.
std::vector<std::string> exampleScreen() {
  std::vector<std::string> rows = testing::exampleAnswerRows();
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

TEST_F(DialogueRun, InstructionScreenLayout) {
  const auto ending = run();  // the input ends at the first question
  expectEnding(ending, EndingKind::Failure, RunErrorCode::InputPastEndOfFile);
  EXPECT_EQ(row(1), "");
  // 26 blanks and the 21 characters of the title make the 47 compared, which puts the title at
  // column 27.
  EXPECT_EQ(console.screen().rowText(2).substr(0, 47),
            std::string(26, ' ') + "TORVANEL INSTRUCTIONS");
  EXPECT_EQ(row(23), "         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER?");
  EXPECT_EQ(console.screen().cursorRow(), 23);
  // The question is 60 characters long and "? " adds two, so the cursor waits in column 63.
  EXPECT_EQ(console.screen().cursorColumn(), 63);  // right after "? "
  EXPECT_EQ(console.screen().scrollCount(), 0u);
}

TEST_F(DialogueRun, ScreenAnswerOfTheExampleLine) {
  // The order is answer mode, distance, A-TIME, B-TIME, LB1, LB2 and variant. Nothing is left for
  // the pause, so the result stays on the screen.
  answer({"2", "6", "45.4", "111.2", "2", "1.5", "17"});
  run();  // ends at the pause
  expectRows(1, exampleScreen());
  EXPECT_EQ(console.screen().cursorRow(), 21);
  EXPECT_EQ(console.screen().scrollCount(), 0u);
}

// Each mode gets keys of its own, since a run uses its script up; the console is shared, because
// runProgram clears it first. A printed answer would show "Horse ID" on row 1 instead.
TEST_F(DialogueRun, AnyAnswerButThreeIsTheScreenAnswer) {
  for (const char* mode : {"1", "2.5", "0", "-3", "", "2"}) {
    ScriptedKeys fresh;
    Dialogue d{console, fresh, printer, {}};
    fresh.line(mode).line("6");
    endingOf([&] { runProgram(d); });
    EXPECT_EQ(row(1), "Distance   ? 6") << mode;
  }
}

// A minus sign takes the place of the blank before a positive number: "E%-15" here, "E% 52" in the
// example. EPR -11 and FFR 84.50002 add up to TPR 73.50002.
TEST_F(DialogueRun, NegativeFigures) {
  answer({"2", "6", "66", "131.2", "1", "0.5", "17"});
  run();
  EXPECT_EQ(row(11), "TIMES  66      131.2");
  EXPECT_EQ(row(17), "EPR -11   FFR 84.50002");
  EXPECT_EQ(row(19), "TPR 73.50002  E%-15  S-RATE 736");
}

TEST_F(DialogueRun, BTimeZeroStartsTheEntryOverAfterLb1) {
  // The 0 is the B-TIME and the 2 is LB1; the 7 then answers a new distance question, not LB2.
  answer({"2", "6", "45.4", "0", "2", "7"});
  run();
  expectRows(1, {"Distance   ? 7", ""});  // cleared, LB2 never asked
}

TEST_F(DialogueRun, PressEnterRefusesText) {
  answer({"2", "6", "45.4", "111.2", "2", "1.5", "17", "OK"});
  run();  // ends at the prompt asked again
  // The pause stands on row 21 in a screen answer, so the refusal and the repeated prompt fit down
  // to row 24 without scrolling.
  expectRows(21, {"Press ENTER to continue ? OK", "", "Redo from start", "Press ENTER to continue ?"});
}

TEST_F(DialogueRun, ClosingScreenAndTheEnd) {
  // The first empty entry answers the pause, the second the start-over question.
  answer({"2", "6", "45.4", "111.2", "2", "1.5", "17", "", ""});
  const auto ending = run();
  expectEnding(ending, EndingKind::Normal);
  // The question was asked on row 24. The line end after the entry and the one after "END" each
  // scroll the screen once, leaving the question on row 22 and "END" on row 23.
  expectRows(21, {"", "Start over? 2=no...3=Yes ENTER ?", "END", ""});
  EXPECT_EQ(console.screen().cursorRow(), 24);
}

// After the 3 the screen must be cleared again, or the instructions would start below the old
// question and scroll.
TEST_F(DialogueRun, StartOverShowsTheInstructionsFromRowOne) {
  answer({"2", "6", "45.4", "111.2", "2", "1.5", "17", "", "3"});
  run();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), std::string(26, ' ') + "TORVANEL INSTRUCTIONS");
  EXPECT_EQ(console.screen().cursorRow(), 23);
}

// The early and final ratings are computed before the variant question, so their arithmetic errors
// end the run with the last entry, 17, unread.
TEST_F(DialogueRun, FailureBeforeTheVariantIsAsked) {
  struct Case {
    const char* aTime;
    RunErrorCode code;
  };
  for (const Case c : {Case{"44", RunErrorCode::DivisionByZero}, Case{"64", RunErrorCode::Overflow}}) {
    // Fresh keys for each case, because the failed run before left its 17 in the script.
    ScriptedKeys fresh;
    Dialogue d{console, fresh, printer, {}};
    for (const char* line : {"2", "6", c.aTime, "146", "0", "0", "17"}) fresh.line(line);
    const auto ending = endingOf([&] { runProgram(d); });
    expectEnding(ending, EndingKind::Failure, c.code);
    EXPECT_EQ(row(13), "LENGTHS  0    0   DISTANCE  6");
    EXPECT_EQ(console.screen().cursorRow(), 15);
    EXPECT_FALSE(fresh.finished()) << "the variant must not be asked";
    // The report as the frame writes it below the "LENGTHS " line.
    struct NoWait final : FramePause {
      void wait(std::chrono::milliseconds) override {}
    } pause;
    const FrameDevices frame{console, printer, fresh, pause, true};
    finishRun(*ending, frame);
    EXPECT_EQ(row(14), "");
    EXPECT_EQ(row(15), "");
    // The frame's report of that failure, without the line ends around it
    // (its address form is checked with the frame's tests).
    const std::string report = failureReport(c.code, ending->site);
    // The report starts and ends with a line end of two bytes; substr(2, size - 4) cuts both off.
    // The leading one moves the report from the cursor's row 15 to row 16.
    EXPECT_EQ(row(16), report.substr(2, report.size() - 4));
    EXPECT_TRUE(row(16).starts_with(std::string(runErrorMessage(c.code)) + " in module TORVANEL at address "));
    EXPECT_EQ(row(17), "");
    EXPECT_EQ(row(18), "Hit any key to return to system");
    EXPECT_EQ(console.screen().cursorRow(), 19);
    EXPECT_EQ(fresh.keyPrompts(), 1);
  }
}

// Here the error comes one step later, in the sprint rating: the variant has been asked and the
// EPR line is already shown.
TEST_F(DialogueRun, SprintRatingFailureAfterTheVariant) {
  answer({"2", "0", "46", "111.2", "0", "0", "17"});
  const auto ending = run();
  expectEnding(ending, EndingKind::Failure, RunErrorCode::DivisionByZero);
  EXPECT_EQ(row(15), "VARIANT  ? 17");
  EXPECT_EQ(row(17).substr(0, 4), "EPR ");
}

// The printed answer: the identifier first, then the same screens, and one line
// on the printer before the last screen line.
TEST_F(DialogueRun, PrintedAnswerSendsTheSummaryLine) {
  answer({"3", "ABC", "6", "45.4", "111.2", "2", "1.5", "17"});
  run();  // ends at the pause, the device still open
  expectRows(1, {"Horse ID ? ABC", "", "Distance   ? 6"});
  // B-TIME starts in column 16 after 45.4 just as it does after 66, because the comma moves to the
  // next print zone.
  EXPECT_EQ(row(13), "TIMES  45.4    111.2");
  EXPECT_EQ(row(21), "TPR 172.5  E% 52  S-RATE 941");
  ASSERT_EQ(device.sessions.size(), 1u);
  EXPECT_EQ(device.sessions[0], testing::kSummaryLine);
  EXPECT_TRUE(device.isOpen());
}

TEST_F(DialogueRun, PrintedAnswerClosesTheDeviceBeforeTheClosingScreen) {
  answer({"3", "X1", "6", "66", "131.2", "1", "0.5", "17", ""});
  // The last empty entry answers the pause, and the reset after the pause is what closes the
  // device.
  run();  // ends at the start-over question
  EXPECT_EQ(row(24), "Start over? 2=no...3=Yes ENTER ?");
  EXPECT_FALSE(device.isOpen());
  ASSERT_EQ(device.sessions.size(), 1u);
  EXPECT_EQ(device.sessions[0], "  ID X1 EPR-11  FFR 84.50002  TPR 73.50002  E%-15  SR 736 \r\n");
}

class DialoguePrintedAnswers : public DialogueRun,
                               public ::testing::WithParamInterface<testing::PrintedAnswersCase> {};

TEST_P(DialoguePrintedAnswers, EachIsAnOpenOfItsOwn) {
  const testing::PrintedAnswersCase& c = GetParam();
  const std::string answers = testing::runAnswersFor(c);
  // Feeds the script line by line. The text has to end with a line feed: otherwise find gives
  // npos, end + 1 wraps to 0 and the loop starts again from the beginning.
  for (std::size_t start = 0; start < answers.size();) {
    const std::size_t end = answers.find('\n', start);
    keys.line(std::string_view(answers).substr(start, end - start));
    start = end + 1;
  }
  expectEnding(run(), EndingKind::Normal);
  EXPECT_EQ(device.sessions, c.printed);
  // One close for each printed line shows that no session is shared between answers or closed
  // twice.
  EXPECT_EQ(device.closeCount, static_cast<int>(c.printed.size()));
  EXPECT_EQ(device.misuseCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DialoguePrintedAnswers, ::testing::ValuesIn(testing::printedAnswersCases()),
                         testing::PrintedAnswersCaseName{});

TEST_F(DialogueRun, PrintedAnswerBTimeZeroAsksEverythingAgain) {
  // A printed answer notices the zero only after LB2, so 2 and 1.5 are both used up and "B"
  // becomes the new identifier.
  answer({"3", "A", "6", "45.4", "0", "2", "1.5", "B"});
  run();
  EXPECT_EQ(row(1), "Horse ID ? B");
  EXPECT_TRUE(device.sessions.empty());
}

// The sprint rating fails before the summary line is begun. The reset at the start of the answer
// must not open the device either.
TEST_F(DialogueRun, ArithmeticFailureSendsNothingToThePrinter) {
  answer({"3", "A", "0", "46", "111.2", "0", "0", "17"});
  expectEnding(run(), EndingKind::Failure, RunErrorCode::DivisionByZero);
  EXPECT_TRUE(device.openedPaths.empty());
}

// The summary line has gone out when the break arrives at the pause, and the reset that would
// close the device is skipped. Closing is then left to finishRun, which must add no bytes.
TEST_F(DialogueRun, BreakAtThePauseClosesTheOpenDeviceWithoutSending) {
  answer({"3", "A", "6", "45.4", "111.2", "2", "1.5", "17"});
  keys.press(KeyAction::Break);
  const auto ending = run();
  expectEnding(ending, EndingKind::Break);
  EXPECT_TRUE(device.isOpen());
  const std::string sent = device.allBytes();
  SleepingPause pause;  // never waited on: no key prompt
  const FrameDevices frame{console, printer, keys, pause, false};
  finishRun(*ending, frame);
  EXPECT_FALSE(device.isOpen());
  EXPECT_EQ(device.allBytes(), sent);
  // Two rows lower than in a screen answer, because the identifier and its empty line come first.
  EXPECT_EQ(row(23), "Press ENTER to continue ? *Break*");
}

// An empty path makes the first print fail. EPR and FFR are on the screen by then, while the
// result line comes after the printer and is not reached.
TEST_F(DialogueRun, MissingPrinterFailsAtTheFirstByte) {
  PrinterChannel none(device, "");
  Dialogue d{console, keys, none, {}};
  answer({"3", "A", "6", "45.4", "111.2", "2", "1.5", "17"});
  const auto ending = endingOf([&] { runProgram(d); });
  expectEnding(ending, EndingKind::Failure, RunErrorCode::DeviceUnavailable);
  EXPECT_EQ(row(19), "EPR  90.99999   FFR 81.50002");
  EXPECT_EQ(row(21), "");  // the last result line is never shown
}

}  // namespace
}  // namespace torvanel
