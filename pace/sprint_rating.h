// S-RATE: the horse's seconds per length against a par for the distance, in
// thousandths, rounded half up. Reads only the typed values, never the ratings.
#pragma once

#include "pace/race_figures.h"

namespace torvanel {

// Fails with "Division by zero" (distance 0, or a horse's time brought to
// exactly 0 by a negative LB2) or "Overflow" (0 by 0, or a result beyond the
// 32-bit range).
void computeSprintRating(RaceFigures& figures);

}  // namespace torvanel
