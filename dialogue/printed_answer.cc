#include "dialogue/printed_answer.h"

#include "dialogue/screen_answer.h"

namespace torvanel {

void printedAnswer(Dialogue& dialogue) {
  RaceFigures& f = dialogue.figures;
  Console& console = dialogue.console;
  for (;;) {
    resetFigures(f, dialogue.printer);
    console.clearScreen();
    f.horseId = dialogue.enterText("Horse ID ");
    console.endLine();
    enterRunningLineToLb1(dialogue);
    enterLb2(dialogue);
    // The echo comes before the B-TIME test here, so a B-TIME of 0 is
    // noticed only after all six entries.
    showTimesLine(dialogue);
    if (f.bTime != 0) break;
  }
  showRatings(dialogue, true);
}

}  // namespace torvanel
