// The arithmetic rules of the pace figures: each assignment is worked out in
// x87 extended precision (64-bit significand, round to nearest even) and
// rounded once to the 32-bit float that is stored.
#pragma once

#include <limits>

#include "console/run_error.h"

namespace torvanel {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the figures need the x87 extended format for long double");

// Working precision of one assignment.
using Extended = long double;

// Rounds x to the stored 32-bit float; error 6 "Overflow" at `site` when the
// rounded magnitude is beyond the largest float. Tiny results become
// denormals or zero without notice.
float storeFigure(Extended x, FailureSite site);

// a / b in extended precision. Zero by zero is error 6 "Overflow" (an invalid
// operation is reported before a division by zero); anything else by zero is
// error 11 "Division by zero".
Extended checkedDivide(Extended a, Extended b, FailureSite site);

}  // namespace torvanel
