// The arithmetic rules of the pace figures: each assignment is worked out in
// the working precision (64-bit significand, round to nearest even) and
// rounded once to the 32-bit float that is stored.
#pragma once

#include "console/run_error.h"
#include "pace/extended.h"

namespace torvanel {

// Rounds x to the stored 32-bit float; error 6 "Overflow" at `site` when the
// rounded magnitude is beyond the largest float. Tiny results become
// denormals or zero without notice.
float storeFigure(Extended x, FailureSite site);

// a / b in the working precision. Zero by zero is error 6 "Overflow" (an
// invalid operation is reported before a division by zero); anything else by
// zero is error 11 "Division by zero".
Extended checkedDivide(Extended a, Extended b, FailureSite site);

}  // namespace torvanel
