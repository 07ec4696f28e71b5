// EPR, FFR, TPR and E%: the line as run, then the track variant moved into it.
// Par is 100; one second is worth five points, one length one point.
#pragma once

#include "pace/race_figures.h"

namespace torvanel {

// The largest whole number not greater than x (-0.5 gives -1).
float intFloor(float x);

// A time typed as minutes and two digits of seconds, in seconds: 200 or more
// loses 80, 100 or more loses 40 (111.2 is 1:11.2, 71.2 seconds).
float convertClockTime(float t);

// The first half, before the variant is asked. Fails with "Division by zero"
// or "Overflow" (error 11 or 6) when TPR comes out as 0.
void computeEarlyFinalRatings(RaceFigures& figures);

// The second half, after the typed variant has been stored in `variant`.
void applyVariant(RaceFigures& figures);

}  // namespace torvanel
