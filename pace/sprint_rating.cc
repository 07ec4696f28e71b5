#include "pace/sprint_rating.h"

#include "pace/checked_arithmetic.h"
#include "pace/distance_pars.h"
#include "pace/figure_sites.h"
#include "pace/pace_ratings.h"

namespace torvanel {

namespace sites = figure_sites;

namespace {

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

// The factor starts as the distance and is replaced by the par of its
// distance; an unknown distance rates against the code itself.
void lookUpFactor(RaceFigures& f) {
  f.distanceFactor = storeFigure(f.distance, sites::kFactorStart);
  if (const DistancePars* pars = parsOf(f.distanceFactor)) {
    f.distanceFactor = storeFigure(pars->secondsPerLength, sites::kFactorLookup);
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
