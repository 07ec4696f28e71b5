#include "pace/sprint_rating.h"

#include <array>

#include "pace/checked_arithmetic.h"
#include "pace/figure_sites.h"
#include "pace/pace_ratings.h"

namespace torvanel {

namespace sites = figure_sites;

namespace {

// Par seconds per length for the distance: a horse running a length in
// exactly this time rates 1000.
struct SprintRateFactor {
  float distance;
  float factor;
};

// Tested in this order against the factor's current value. The 7 1/2 furlong
// and the two mile-and-yards routes have no par and rate 0.
constexpr std::array<SprintRateFactor, 13> kSprintRateFactors{{
    {4.5f, 0.1357f},
    {5.0f, 0.1358f},
    {5.5f, 0.1358f},
    {6.0f, 0.1358f},
    {6.5f, 0.1372f},
    {7.0f, 0.1375f},
    {8.0f, 0.1397f},
    {8.5f, 0.1403f},
    {9.0f, 0.1414f},
    {9.5f, 0.1424f},
    {7.5f, 0.0f},
    {14.0f, 0.0f},
    {17.0f, 0.0f},
}};

// A furlong is 660 feet and a length 8 feet. The codes 14 and 17 are not
// furlongs, so their lengths are no real distances; those routes rate 0.
void raceInLengths(RaceFigures& f) {
  f.raceFeet = storeProductQuotient(f.distance, 5280.0f, 8.0f, sites::kRaceFeetDivide,
                                    sites::kRaceFeet);
  f.raceLengths = storeQuotient(f.raceFeet, 8.0f, sites::kRaceLengthsDivide, sites::kRaceLengths);
}

// The horse's own time: the winner's time plus its beaten lengths at the
// winner's pace. A winner (LB2 0) keeps the race's pace.
void addBeatenLengths(RaceFigures& f) {
  if (f.lb2 == 0.0f) return;
  f.finishSeconds = storeProductSum(f.lb2, f.secondsPerLength, f.finishSeconds, sites::kBeatenTime);
  f.secondsPerLength =
      storeQuotient(f.finishSeconds, f.raceLengths, sites::kBeatenPaceDivide, sites::kBeatenPace);
}

// Each replacement is below 1 and each tested distance 4.5 or more, so the
// walk is a lookup; an unknown distance rates against the code itself.
void lookUpFactor(RaceFigures& f) {
  f.distanceFactor = storeFigure(f.distance, sites::kFactorStart);
  for (const SprintRateFactor& entry : kSprintRateFactors) {
    if (f.distanceFactor == entry.distance) {
      f.distanceFactor = storeFigure(entry.factor, sites::kFactorLookup);
    }
  }
}

// Thousandths of the par ratio, rounded half up.
void rateAgainstPar(RaceFigures& f) {
  f.sRate = storeQuotient(f.distanceFactor, f.secondsPerLength, sites::kRatingDivide,
                          sites::kRatingRatio);
  f.sRate = storeProductSum(f.sRate, 1000.0f, 0.5f, sites::kRatingThousandths);
  f.sRate = intFloor(f.sRate);
}

}  // namespace

void computeSprintRating(RaceFigures& f) {
  f.finishSeconds = convertClockTime(f.bTimeTyped);
  raceInLengths(f);
  f.secondsPerLength =
      storeQuotient(f.finishSeconds, f.raceLengths, sites::kPaceDivide, sites::kPace);
  addBeatenLengths(f);
  lookUpFactor(f);
  rateAgainstPar(f);
}

}  // namespace torvanel
