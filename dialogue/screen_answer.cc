/*
 * Takes one calculation from its entries to its result on the screen, in steps that the printed
 * answer also uses. The steps pass their values through the working record, so their order
 * matters: entries, early and final ratings, variant, sprint rating. Only the TPR and E% to be
 * shown travel outside the record, as a ShownResult.
 */
#include "dialogue/screen_answer.h"

#include "dialogue/printed_answer.h"
#include "pace/pace_ratings.h"
#include "pace/sprint_rating.h"

namespace torvanel {

using enum ItemSeparator;

void enterRunningLineToLb1(Dialogue& dialogue) {
  RaceFigures& f = dialogue.figures;
  f.distance = dialogue.enterNumberThenEndLine("Distance   ");
  f.aTime = dialogue.enterNumberThenEndLine("A-TIME   ");
  f.aTimeSeconds = f.aTime;
  f.bTime = dialogue.enterNumberThenEndLine("B-TIME   ");
  f.bTimeTyped = f.bTime;
  f.lb1 = dialogue.enterNumberThenEndLine("LB1   ");
}

void enterLb2(Dialogue& dialogue) {
  dialogue.figures.lb2 = dialogue.enterNumberThenEndLine("LB2   ");
}

void showTimesLine(Dialogue& dialogue) {
  Console& console = dialogue.console;
  console.printText("TIMES ", Semicolon);
  console.printNumber(dialogue.figures.aTime, Comma);
  console.printNumber(dialogue.figures.bTime, EndLine);
}

void showEarlyAndFinalRatings(Dialogue& dialogue) {
  RaceFigures& f = dialogue.figures;
  Console& console = dialogue.console;
  console.endLine();
  console.printText("LENGTHS ", Semicolon);
  console.printNumber(f.lb1, Semicolon);
  console.printText("  ", Semicolon);
  console.printNumber(f.lb2, Semicolon);
  console.printText("  ", Semicolon);
  console.printText("DISTANCE ", Semicolon);
  console.printNumber(f.distance, EndLine);
  console.endLine();

  // Runs before the variant is asked, so an arithmetic error here ends the run without that
  // question.
  computeEarlyFinalRatings(f);
  f.variant = dialogue.enterNumberThenEndLine("VARIANT  ");
  applyVariant(f);

  console.printText("EPR ", Semicolon);
  console.printNumber(f.epr, Semicolon);
  console.printText("  ", Semicolon);
  console.printText("FFR", Semicolon);
  console.printNumber(f.ffr, EndLine);
  console.endLine();
}

ShownResult rateSprint(Dialogue& dialogue) {
  RaceFigures& f = dialogue.figures;
  // This copy must stay above computeSprintRating, which changes both values in the record.
  const ShownResult shown{.tpr = f.tpr, .ePercent = f.ePercent};
  computeSprintRating(f);
  return shown;
}

void showResultLine(Dialogue& dialogue, const ShownResult& shown) {
  Console& console = dialogue.console;
  console.printText("TPR", Semicolon);
  console.printNumber(shown.tpr, Semicolon);
  console.printText(" E%", Semicolon);
  console.printNumber(shown.ePercent, Semicolon);
  console.printText(" S-RATE", Semicolon);
  console.printNumber(dialogue.figures.sRate, EndLine);
  console.endLine();
}

// The entry is numeric: plain Enter passes, but text such as "OK" is refused and asked again. An
// open printer stays open during the pause and is closed by the reset after it.
void pauseAndReset(Dialogue& dialogue) {
  // The answer to the pause is stored and never used.
  dialogue.figures.aTime = dialogue.enterNumber("Press ENTER to continue ");
  resetAnswer(dialogue);
}

void screenAnswer(Dialogue& dialogue) {
  do {
    resetAnswer(dialogue);
    dialogue.console.clearScreen();
    enterRunningLineToLb1(dialogue);
    // A B-TIME of exactly 0 starts the entry over, before LB2 is asked.
  } while (dialogue.figures.bTime == 0);
  enterLb2(dialogue);
  showTimesLine(dialogue);
  showEarlyAndFinalRatings(dialogue);
  // The argument is evaluated before the call, so the record already holds sRate when
  // showResultLine reads it.
  showResultLine(dialogue, rateSprint(dialogue));
  pauseAndReset(dialogue);
}

}  // namespace torvanel
