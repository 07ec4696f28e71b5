#include "pace/pace_ratings.h"

#include <cmath>

#include "pace/checked_arithmetic.h"
#include "pace/distance_pars.h"
#include "pace/figure_sites.h"

namespace torvanel {

namespace sites = figure_sites;

namespace {

// A mile and more is a route; the early call is then the six-furlong time.
bool isRoute(const RaceFigures& figures) { return figures.distance >= 8.0f; }

// A route's early call is the six-furlong time (par 1:09, typed 109), a
// sprint's the half-mile time (par 44 seconds). A route's copy in seconds
// always loses 40, the clock rule for a time of one minute and more, since a
// six-furlong time never comes in under a minute.
void earlyCallToPoints(RaceFigures& f) {
  if (isRoute(f)) {
    f.aTime = storeDifference(f.aTime, 109.0f, sites::kRouteEarlyCall);
    f.aTimeSeconds = storeDifference(f.aTimeSeconds, 40.0f, sites::kRouteEarlySeconds);
    f.aTime = storeProduct(f.aTime, 5.0f, sites::kRouteEarlyPoints);
  } else {
    f.aTime = storeDifference(f.aTime, 44.0f, sites::kSprintEarlyCall);
    f.aTime = storeProduct(f.aTime, 5.0f, sites::kSprintEarlyPoints);
  }
}

// An unknown distance leaves FFR as it was.
void adjustFinalFraction(RaceFigures& f) {
  if (const DistancePars* pars = parsOf(f.distance)) {
    f.ffr = storeSum(f.finalFraction, pars->finalFractionSeconds, sites::kFinalAdjustment);
  }
}

void finalFractionToRating(RaceFigures& f) {
  f.ffr = storeProduct(f.ffr, 5.0f, sites::kFfrTimesFive);
  f.ffr = storeDifference(100.0f, f.ffr, sites::kFfrFromPar);
  f.lengthsGained = storeDifference(f.lb1, f.lb2, sites::kLengthsGained);
  f.ffr = storeSum(f.ffr, f.lengthsGained, sites::kFfrPlusGained);
}

struct EarlyShareSites {
  FailureSite divide;
  FailureSite share;
  FailureSite percent;
};

// E%: EPR as a whole percentage of TPR, rounded down. Fails when TPR is 0.
void earlyShare(RaceFigures& f, const EarlyShareSites& at) {
  f.ePercent = storeQuotient(f.epr, f.tpr, at.divide, at.share);
  f.ePercent = storeProduct(f.ePercent, 100.0f, at.percent);
  f.ePercent = intFloor(f.ePercent);
}

// Half the deviation from the par variant moves into the ratings, most of it
// into the early one.
void splitVariant(RaceFigures& f) {
  if (isRoute(f)) {
    f.eprVariantShare = storeProduct(f.variant, 0.6f, sites::kRouteEprShare);
    f.ffrVariantShare = storeProduct(f.variant, 0.4f, sites::kRouteFfrShare);
  } else {
    f.eprVariantShare = storeProduct(f.variant, 0.65f, sites::kSprintEprShare);
    f.ffrVariantShare = storeProduct(f.variant, 0.35f, sites::kSprintFfrShare);
  }
}

}  // namespace

float intFloor(float x) { return std::floor(x); }

float convertClockTime(float t) {
  // 2:03.4 typed 203.4 is 123.4 seconds; 1:11.2 typed 111.2 is 71.2.
  if (t >= 200.0f) return storeDifference(t, 80.0f, sites::kClockFrom200);
  if (t >= 100.0f) return storeDifference(t, 40.0f, sites::kClockFrom100);
  return t;
}

void computeEarlyFinalRatings(RaceFigures& f) {
  earlyCallToPoints(f);
  f.epr = storeDifference(100.0f, f.aTime, sites::kEprFromPar);
  f.epr = storeDifference(f.epr, f.lb1, sites::kEprLessLb1);
  f.bTime = convertClockTime(f.bTime);
  f.finalFraction = storeDifference(f.bTime, f.aTimeSeconds, sites::kFinalFraction);
  adjustFinalFraction(f);
  finalFractionToRating(f);
  f.tpr = storeSum(f.epr, f.ffr, sites::kTprAsRun);
  earlyShare(f, {sites::kFirstShareDivide, sites::kFirstShare, sites::kFirstPercent});
}

void applyVariant(RaceFigures& f) {
  f.variantPar = storeFigure(17.0f, sites::kVariantPar);
  f.variant = storeDifference(f.variantPar, f.variant, sites::kVariantDeviation);
  f.variant = storeQuotient(f.variant, 2.0f, sites::kVariantHalfDivide, sites::kVariantHalf);
  splitVariant(f);
  f.epr = storeDifference(f.epr, f.eprVariantShare, sites::kEprLessShare);
  f.ffr = storeDifference(f.ffr, f.ffrVariantShare, sites::kFfrLessShare);
  f.tpr = storeSum(f.epr, f.ffr, sites::kTprWithVariant);
  earlyShare(f, {sites::kSecondShareDivide, sites::kSecondShare, sites::kSecondPercent});
}

}  // namespace torvanel
