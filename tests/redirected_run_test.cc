// The built program run with both standard streams redirected, compared byte
// for byte with what a handicapper's answer file must produce.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/process_runner.h"
#include "tests/printed_example.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using testing::kExampleAnswers;
using testing::kPrintedAnswer;
using testing::runProgramWithInput;
using testing::Transcript;

// Joined to the end of longer patterns. The two groups of four hex digits are left open, so a
// report is matched whatever address it names.
constexpr const char* kAddressPattern = " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

// The comparison covers the whole output, so the expected bytes must hold the prompts and the
// echoed answers too. These are EXPECTs, so a wrong status does not hide a difference in the
// output.
void expectOutput(const std::string& input, const std::string& expected) {
  const auto result = runProgramWithInput(input);
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, expected);
}

TEST(RedirectedRun, InstructionScreenAndEnd) {
  Transcript t;
  t.instructionScreen("2");
  t.exampleAnswer().closingScreen("2").line("END");
  expectOutput(std::string(kExampleAnswers), t.bytes());
}

TEST(RedirectedRun, CrLfAnswerFileGivesTheSameScreens) {
  const auto lf = runProgramWithInput(std::string(kExampleAnswers));
  const auto crlf = runProgramWithInput("2\r\n6\r\n45.4\r\n111.2\r\n2\r\n1.5\r\n17\r\n\r\n2\r\n");
  // The two returns after 17 are its line end and an empty answer. In the run above, a CR LF pair
  // has to count as one line end, or the extra empty answers would shift all that follow.
  const auto cr = runProgramWithInput("2\r6\r45.4\r111.2\r2\r1.5\r17\r\r2\r");
  EXPECT_EQ(lf.output, crlf.output);
  EXPECT_EQ(lf.output, cr.output);
  // Three runs that failed alike would also be equal; the END line shows that the run got through
  // to its finish.
  EXPECT_NE(lf.output.find("END\r\n"), std::string::npos);
}

TEST(RedirectedRun, StartOverShowsTheInstructionsAgain) {
  Transcript t;
  t.instructionScreen("1");
  t.exampleAnswer().closingScreen("3").instructionScreen("2");
  t.exampleAnswer().closingScreen("").line("END");
  // After the second 17 come two empty lines: one answers the prompt to continue, the other the
  // question about starting over, where an empty answer ends the run.
  expectOutput("1\n6\n45.4\n111.2\n2\n1.5\n17\n\n3\n2\n6\n45.4\n111.2\n2\n1.5\n17\n\n\n", t.bytes());
}

TEST(RedirectedRun, RefusalsAtTheFirstQuestion) {
  Transcript t;
  // Each refused answer is echoed, followed by an empty line, any specific message and "Redo from
  // start", and then the same question comes again. Four refusals therefore use up four input
  // lines before the 2 is accepted.
  t.instructionScreen("12X").empty().line("Redo from start");
  t.entry("         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER", "1E39");
  t.empty().line("Overflow").line("Redo from start");
  t.entry("         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER", "40000%");
  t.empty().line("Type mismatch").line("Redo from start");
  t.entry("         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER", "1,2");
  t.empty().line("Redo from start");
  t.entry("         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER", "2");
  t.exampleAnswer().closingScreen("0").line("END");
  expectOutput("12X\n1E39\n40000%\n1,2\n2\n6\n45.4\n111.2\n2\n1.5\n17\n\n0\n", t.bytes());
}

TEST(RedirectedRun, EndOfInputIsReportedWithStatusZero) {
  // The inputs stop before the first answer, after a 6 without a line end, and after a complete
  // line. In each case the pattern wants a bare prompt, "? " with no answer echoed behind it,
  // right before the report.
  for (const std::string input : {"", "2\n6", "2\n6\n45.4\n"}) {
    const auto result = runProgramWithInput(input);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.output, ::testing::MatchesRegex(
                                   std::string("(.|\r|\n)*\\? \r\nInput past end of file in module "
                                               "TORVANEL") + kAddressPattern))
        << input;
  }
}

// Output that must be `expected` followed by one failure report of `message`.
void expectReportAfter(const std::string& input, const std::string& expected,
                       const std::string& message) {
  const auto result = runProgramWithInput(input);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 0);
  // An ASSERT, because substr below throws when its start lies past the end of a shorter output.
  ASSERT_GE(result.output.size(), expected.size());
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
  // The message becomes part of the regular expression unescaped, so it must hold no special
  // characters. The match covers the entire remainder, so nothing may follow the report.
  EXPECT_THAT(result.output.substr(expected.size()),
              ::testing::MatchesRegex("\r\n" + message + " in module TORVANEL" + kAddressPattern));
}

// Both LB answers are fixed at 0. The two result lines are passed in whole, with their exact
// blanks, and the transcript is returned so that a caller can add the VARIANT entry.
Transcript& lineUpToLengths(Transcript& t, const char* distance, const char* aTime,
                            const char* bTime, const char* timesLine, const char* lengthsLine) {
  return t.entry("Distance   ", distance).empty()
      .entry("A-TIME   ", aTime).empty()
      .entry("B-TIME   ", bTime).empty()
      .entry("LB1   ", "0").empty()
      .entry("LB2   ", "0").empty()
      .line(timesLine).empty()
      .line(lengthsLine).empty();
}

TEST(RedirectedRun, FirstEPercentFailsBeforeTheVariantIsAsked) {
  Transcript t;
  t.instructionScreen("2");
  lineUpToLengths(t, "6", "44", "146", "TIMES  44      146 ", "LENGTHS  0    0   DISTANCE  6 ");
  // The input still offers 17 for the variant, but the expected screen stops before that prompt,
  // so a program that asked first would fail the comparison.
  expectReportAfter("2\n6\n44\n146\n0\n0\n17\n", t.bytes(), "Division by zero");
  Transcript zero;
  zero.instructionScreen("2");
  lineUpToLengths(zero, "6", "64", "146", "TIMES  64      146 ", "LENGTHS  0    0   DISTANCE  6 ");
  // Only the A-TIME differs from the run above, 64 in place of 44, and the report changes from a
  // division by zero to an overflow.
  expectReportAfter("2\n6\n64\n146\n0\n0\n17\n", zero.bytes(), "Overflow");
}

TEST(RedirectedRun, SprintRatingFailsAfterTheEprLine) {
  Transcript t;
  t.instructionScreen("2");
  // With distance 0 the run gets further than in the test before: the variant is asked and the EPR
  // line printed before the report.
  lineUpToLengths(t, "0", "46", "111.2", "TIMES  46      111.2 ", "LENGTHS  0    0   DISTANCE  0 ")
      .entry("VARIANT  ", "17").empty()
      .line("EPR  90   FFR 100 ").empty();
  expectReportAfter("2\n0\n46\n111.2\n0\n0\n17\n", t.bytes(), "Division by zero");
}

TEST(RedirectedRun, PrintedAnswerWithoutAPrinter) {
  // Either device would let the answer be printed, and the expected report would not come.
  if (::access("/dev/lp0", F_OK) == 0 || ::access("/dev/usb/lp0", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a printer";
  }
  // Nor may a print scheduler of this machine take the answer as a job.
  ::setenv("CUPS_SERVER", "/nonexistent/torvanel-no-scheduler.sock", 1);
  Transcript t;
  // Answer 3 asks for a printed answer, which brings the extra Horse ID question before the
  // distance.
  t.instructionScreen("3").entry("Horse ID ", "ABC").empty();
  t.exampleUpToEpr();
  expectReportAfter(std::string(kPrintedAnswer), t.bytes(), "Device unavailable");
}

TEST(RedirectedRun, BreakByteEndsTheRunAfterThePrompt) {
  // The literal is split after \x03 because a hex escape takes every hex digit that follows, and
  // 45 would be read as part of it.
  const auto result = runProgramWithInput("2\n6\x03" "45\n");
  EXPECT_EQ(result.exitStatus, 0);
  // Neither the 6 typed before the break byte nor a line end may stand between the prompt and
  // *Break*, and nothing may come after it.
  const std::string tail = "Distance   ? *Break*";
  ASSERT_GE(result.output.size(), tail.size());
  EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
}

// A driving program that waits for each prompt before it answers must see
// every prompt: the output is flushed before the program waits for input.
TEST(RedirectedRun, PipesSeeEachPromptBeforeItIsAnswered) {
  testing::PipedProgram program;
  // Pairs of the text the output must end with and the answer then sent. Each answer goes out only
  // after its prompt has been seen, so a prompt held back in a buffer would stall the exchange.
  const char* steps[][2] = {
      {"2=NO..3=YES..ENTER? ", "2\n"}, {"Distance   ? ", "6\n"},     {"A-TIME   ? ", "45.4\n"},
      {"B-TIME   ? ", "111.2\n"},      {"LB1   ? ", "2\n"},          {"LB2   ? ", "1.5\n"},
      {"VARIANT  ? ", "17\n"},         {"continue ? ", "\n"},        {"ENTER ? ", "2\n"},
  };
  for (const auto& step : steps) {
    // Stops at the first missing prompt, since later answers would no longer match their
    // questions.
    ASSERT_TRUE(program.waitForTail(step[0])) << "never saw " << step[0] << " in\n" << program.output();
    program.send(step[1]);
  }
  EXPECT_TRUE(program.waitForTail("END\r\n"));
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(program.output().find("TPR 172.5  E% 52  S-RATE 941 \r\n"), std::string::npos);
}

}  // namespace
}  // namespace torvanel
