/*
 * Runs one calculation with a horse identifier and sends its summary line to the printer. It uses
 * the entry, rating and display steps of the screen answer on the same working record.
 */
#include "dialogue/printed_answer.h"

#include "dialogue/screen_answer.h"

namespace torvanel {

using enum ItemSeparator;

void printSummaryLine(PrinterChannel& printer, const RaceFigures& f, float tprShown, float ePercentShown) {
  printer.printText("  ID ", Semicolon);
  printer.printText(f.horseId, Semicolon);
  printer.printText(" EPR", Semicolon);
  printer.printNumber(f.epr, Semicolon);
  printer.printText(" FFR", Semicolon);
  printer.printNumber(f.ffr, Semicolon);
  printer.printText(" TPR", Semicolon);
  printer.printNumber(tprShown, Semicolon);
  printer.printText(" E%", Semicolon);
  printer.printNumber(ePercentShown, Semicolon);
  printer.printText(" SR", Semicolon);
  printer.printNumber(f.sRate, EndLine);
}

void printedAnswer(Dialogue& dialogue) {
  RaceFigures& f = dialogue.figures;
  Console& console = dialogue.console;
  for (;;) {
    // Each round starts from a reset record, so after a B-TIME of 0 the identifier is asked again
    // too.
    resetAnswer(dialogue);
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
  showEarlyAndFinalRatings(dialogue);
  const ShownResult shown = rateSprint(dialogue);
  // Printed before the result line is shown: if the printer fails, the run ends without TPR on the
  // screen.
  printSummaryLine(dialogue.printer, f, shown.tpr, shown.ePercent);
  showResultLine(dialogue, shown);
  pauseAndReset(dialogue);
}

}  // namespace torvanel
