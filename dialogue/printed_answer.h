#pragma once

#include "dialogue/dialogue_driver.h"

namespace torvanel {

// The screen answer with a horse identifier and one line on the printer.
void printedAnswer(Dialogue& dialogue);

// The summary line of a printed answer on the printer, «  ID ABC EPR 90.99999
//  FFR 81.50002  TPR 172.5  E% 52  SR 941 » and its line end: the identifier
// as stored, then the figures as number items. TPR and E% are the values
// shown, as they stood before the sprint rating. A printer failure is the
// run error of its condition.
void printSummaryLine(PrinterChannel& printer, const RaceFigures& f, float tprShown, float ePercentShown);

}  // namespace torvanel
