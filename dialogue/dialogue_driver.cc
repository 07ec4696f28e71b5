/*
 * Runs the program's dialogue as an endless loop: the instruction screen takes the answer mode,
 * one of the two answers works through the single record, and the closing screen decides whether
 * to go round again. The loop is left through endProgram or through a run error raised in a step
 * below it. Both answers come back to resetAnswer, which resets the record and closes the printer
 * channel together, so the printer is closed between calculations.
 */
#include "dialogue/dialogue_driver.h"

#include <array>

#include "console/prompted_entry.h"
#include "common/run_error.h"
#include "dialogue/printed_answer.h"
#include "dialogue/screen_answer.h"

namespace torvanel {

namespace {

// The printer channel as the record's reset closes it.
class ChannelCloser final : public PrintedAnswerCloser {
 public:
  explicit ChannelCloser(PrinterChannel& printer) : printer_(printer) {}
  void closePrintedAnswer() override { printer_.closeReportingFailure(); }

 private:
  PrinterChannel& printer_;
};

// The instruction screen, rows 1 to 22; an empty entry is an empty line.
// Row 2 is the title, tabbed to column 27.
constexpr std::string_view kTitle = "TORVANEL INSTRUCTIONS";
constexpr int kTitleColumn = 27;
// The empty line and the title take rows 1 and 2 and these 20 entries rows 3 to 22, so the
// printed-answer question lands on row 23. One more entry would push the question down a row.
constexpr std::array<std::string_view, 20> kInstructionLines{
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
    "RESOURCE BOOK FOR TPR'S...MODERN PACE HANDICAPPING-TOM BROHAMER",
    "RESOURCE BOOK FOR S-RATE...PICKING WINNERS-ANDREW BEYER 1975",
    "THIS PROGRAM IS NOT AFFILIATED WITH THE ABOVE BOOKS OR THEIR AUTHORS",
    "",
    "TORVANEL IS NOT AFFILIATED TO ABOVE AUTHORS OR BOOKS ",
    "",
};
constexpr std::string_view kPrintedAnswerQuestion =
    "         DO YOU WANT A PRINTED ANSWER?... 2=NO..3=YES..ENTER";

// The closing screen: 13 blanks at row 24, column 36, then the question.
constexpr int kClosingRow = 24;
constexpr int kClosingColumn = 36;
// Row 24 is the last row that scrolls: the line end after the blanks moves the screen up by one,
// and the start-over question appears on row 24 itself.
constexpr std::string_view kClosingBlanks = "             ";
constexpr std::string_view kStartOverQuestion = "Start over? 2=no...3=Yes ENTER ";
constexpr std::string_view kEndText = "END";

// Small whole numbers are exact in a float, so comparing with == is reliable here: 2.5 or -3 is
// simply not 3.
constexpr float kPrintedAnswer = 3;
constexpr float kStartOver = 3;

// Needs a cleared screen with the cursor at the top, because the first line end makes the empty
// row 1. runProgram clears before the loop and again before each new round.
float instructionScreen(Dialogue& dialogue) {
  Console& console = dialogue.console;
  console.endLine();
  console.tabTo(kTitleColumn);
  console.printText(kTitle, ItemSeparator::EndLine);
  // Built on the first round and used again on later ones.
  static const TextLines instructions(kInstructionLines);
  console.printLines(instructions);
  return dialogue.enterNumber(kPrintedAnswerQuestion);
}

// Returns whether the user starts over.
bool closingScreen(Dialogue& dialogue) {
  Console& console = dialogue.console;
  console.clearScreen();
  console.locate(kClosingRow, kClosingColumn);
  console.printText(kClosingBlanks, ItemSeparator::EndLine);
  return dialogue.enterNumber(kStartOverQuestion) == kStartOver;
}

}  // namespace

void resetAnswer(Dialogue& dialogue) {
  ChannelCloser closer(dialogue.printer);
  resetFigures(dialogue.figures, closer);
}

std::string Dialogue::enterText(std::string_view prompt) {
  return promptText(console, keys, prompt);
}

void runProgram(Dialogue& dialogue) {
  Console& console = dialogue.console;
  console.clearScreen();
  for (;;) {
    const float answerMode = instructionScreen(dialogue);
    console.clearScreen();
    // Exactly 3 prints the answer too; any other number shows it on the screen.
    if (answerMode == kPrintedAnswer) {
      printedAnswer(dialogue);
    } else {
      screenAnswer(dialogue);
    }
    // An empty entry is not 3 either, so plain Enter ends the program.
    if (!closingScreen(dialogue)) break;
    console.clearScreen();
  }
  console.printText(kEndText, ItemSeparator::EndLine);
  endProgram();
}

}  // namespace torvanel
