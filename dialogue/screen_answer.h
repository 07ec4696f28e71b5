// The two ways through one calculation. Both ask the running line, echo it,
// rate it, ask the track variant, show EPR and FFR, then TPR, E% and S-RATE,
// and wait for Enter. The printed answer also asks a horse identifier first
// and sends one summary line to the printer.
#pragma once

#include "dialogue/dialogue_driver.h"

namespace torvanel {

void screenAnswer(Dialogue& dialogue);

// The pieces the two answers share.
// Distance, A-TIME (copied to aTimeSeconds), B-TIME (copied to bTimeTyped)
// and LB1, each followed by an empty line.
void enterRunningLineToLb1(Dialogue& dialogue);
void enterLb2(Dialogue& dialogue);
// «TIMES  45.4    111.2 »: B-TIME at the next print zone.
void showTimesLine(Dialogue& dialogue);
// The steps after the "TIMES " line, in order:
// the lengths echo, the early and final ratings, the variant entry and the
// EPR and FFR line;
void showEarlyAndFinalRatings(Dialogue& dialogue);
// the sprint rating, which changes TPR and E% after the result line's values
// are taken (the printed answer's summary line goes to the printer here);
struct ShownResult {
  float tpr;
  float ePercent;
};
ShownResult rateSprint(Dialogue& dialogue);
// the result line, TPR, E% and S-RATE;
void showResultLine(Dialogue& dialogue, const ShownResult& shown);
// the pause, and the record reset for the next calculation.
void pauseAndReset(Dialogue& dialogue);

}  // namespace torvanel
