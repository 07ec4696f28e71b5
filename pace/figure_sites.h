// The points at which the pace figures can fail, one per store and one per
// division. A failure report names the point by its site, so the same failure
// at the same point always shows the same address. Most of these stores can
// only overflow with typed values far outside racing use (a distance of 6E+35);
// each still has its own site.
#pragma once

#include <cstdint>

#include "common/run_error.h"

namespace torvanel::figure_sites {

inline constexpr std::uint16_t kPaceSegment = 0x1F3A;
inline constexpr std::uint16_t kSprintSegment = 0x1F7E;

// Clock times: minutes and seconds typed as one number.
inline constexpr FailureSite kClockFrom200{kPaceSegment, 0x0012};
inline constexpr FailureSite kClockFrom100{kPaceSegment, 0x002A};

// The early call turned into points.
inline constexpr FailureSite kRouteEarlyCall{kPaceSegment, 0x0051};
inline constexpr FailureSite kRouteEarlySeconds{kPaceSegment, 0x0066};
inline constexpr FailureSite kRouteEarlyPoints{kPaceSegment, 0x007B};
inline constexpr FailureSite kSprintEarlyCall{kPaceSegment, 0x0094};
inline constexpr FailureSite kSprintEarlyPoints{kPaceSegment, 0x00A9};
inline constexpr FailureSite kEprFromPar{kPaceSegment, 0x00C2};
inline constexpr FailureSite kEprLessLb1{kPaceSegment, 0x00D7};

// The final fraction and FFR.
inline constexpr FailureSite kFinalFraction{kPaceSegment, 0x00F9};
inline constexpr FailureSite kFinalAdjustment{kPaceSegment, 0x0118};
inline constexpr FailureSite kFfrTimesFive{kPaceSegment, 0x0137};
inline constexpr FailureSite kFfrFromPar{kPaceSegment, 0x014C};
inline constexpr FailureSite kLengthsGained{kPaceSegment, 0x0161};
inline constexpr FailureSite kFfrPlusGained{kPaceSegment, 0x0176};
inline constexpr FailureSite kTprAsRun{kPaceSegment, 0x018B};

// E% of the line as run (never shown, but it still divides).
inline constexpr FailureSite kFirstShareDivide{kPaceSegment, 0x01A5};
inline constexpr FailureSite kFirstShare{kPaceSegment, 0x01B0};
inline constexpr FailureSite kFirstPercent{kPaceSegment, 0x01C5};

// The track variant.
inline constexpr FailureSite kVariantPar{kPaceSegment, 0x01EE};
inline constexpr FailureSite kVariantDeviation{kPaceSegment, 0x0203};
inline constexpr FailureSite kVariantHalfDivide{kPaceSegment, 0x0218};
inline constexpr FailureSite kVariantHalf{kPaceSegment, 0x0223};
inline constexpr FailureSite kRouteEprShare{kPaceSegment, 0x023E};
inline constexpr FailureSite kRouteFfrShare{kPaceSegment, 0x0253};
inline constexpr FailureSite kSprintEprShare{kPaceSegment, 0x026C};
inline constexpr FailureSite kSprintFfrShare{kPaceSegment, 0x0281};
inline constexpr FailureSite kEprLessShare{kPaceSegment, 0x0296};
inline constexpr FailureSite kFfrLessShare{kPaceSegment, 0x02AB};
inline constexpr FailureSite kTprWithVariant{kPaceSegment, 0x02C0};

// E% with the variant.
inline constexpr FailureSite kSecondShareDivide{kPaceSegment, 0x02DA};
inline constexpr FailureSite kSecondShare{kPaceSegment, 0x02E5};
inline constexpr FailureSite kSecondPercent{kPaceSegment, 0x02FA};

// S-RATE.
inline constexpr FailureSite kRaceFeetDivide{kSprintSegment, 0x001C};
inline constexpr FailureSite kRaceFeet{kSprintSegment, 0x0027};
inline constexpr FailureSite kRaceLengthsDivide{kSprintSegment, 0x003C};
inline constexpr FailureSite kRaceLengths{kSprintSegment, 0x0047};
inline constexpr FailureSite kPaceDivide{kSprintSegment, 0x005C};
inline constexpr FailureSite kPace{kSprintSegment, 0x0067};
inline constexpr FailureSite kBeatenTime{kSprintSegment, 0x008E};
inline constexpr FailureSite kBeatenPaceDivide{kSprintSegment, 0x00A3};
inline constexpr FailureSite kBeatenPace{kSprintSegment, 0x00AE};
inline constexpr FailureSite kFactorStart{kSprintSegment, 0x00C3};
inline constexpr FailureSite kFactorLookup{kSprintSegment, 0x00E5};
inline constexpr FailureSite kRatingDivide{kSprintSegment, 0x010A};
inline constexpr FailureSite kRatingRatio{kSprintSegment, 0x0115};
inline constexpr FailureSite kRatingThousandths{kSprintSegment, 0x012A};

}  // namespace torvanel::figure_sites
