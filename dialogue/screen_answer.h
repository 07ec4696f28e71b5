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
// Everything after the "TIMES " line: the lengths echo, the ratings around
// the variant entry, the result lines and the pause. With `printed`, the
// summary line goes to the printer before the last screen line.
void showRatings(Dialogue& dialogue, bool printed);

}  // namespace torvanel
