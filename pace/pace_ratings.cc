#include "pace/pace_ratings.h"

#include <array>
#include <cmath>

#include "pace/checked_arithmetic.h"
#include "pace/figure_sites.h"

namespace torvanel {

namespace sites = figure_sites;

namespace {

// Every operand enters an assignment in the working precision, so that the whole
// assignment is worked out with a 64-bit significand and rounded only once,
// by storeFigure.
Extended ext(float value) { return value; }

// A mile and more is a route; the early call is then the six-furlong time.
bool isRoute(const RaceFigures& figures) { return figures.distance >= 8.0f; }

// Seconds to add to the time from the early call to the finish, so that the
// final fraction of every distance is measured against the same par.
struct FinalFractionAdjustment {
  float distance;
  float seconds;
};

// Tested in this order, each for exact equality with the typed distance.
constexpr std::array<FinalFractionAdjustment, 13> kFinalFractionAdjustments{{
    {4.5f, -2.6f},    // 4 1/2 furlongs
    {5.0f, -9.0f},    // 5 furlongs
    {5.5f, -15.6f},   // 5 1/2 furlongs
    {6.0f, -22.0f},   // 6 furlongs
    {6.5f, -28.6f},   // 6 1/2 furlongs
    {7.0f, -35.0f},   // 7 furlongs
    {7.5f, -41.6f},   // 7 1/2 furlongs
    {8.0f, -23.0f},   // 1 mile
    {14.0f, -25.2f},  // 1 mile 40 yards
    {17.0f, -27.0f},  // 1 mile 70 yards
    {8.5f, -29.4f},   // 1 1/16 miles
    {9.0f, -36.2f},   // 1 1/8 miles
    {9.5f, -43.4f},   // 1 3/16 miles
}};

// A route's early call is the six-furlong time (par 1:09, typed 109), a
// sprint's the half-mile time (par 44 seconds). A route's copy in seconds
// always loses 40, the clock rule for a time of one minute and more, since a
// six-furlong time never comes in under a minute.
void earlyCallToPoints(RaceFigures& f) {
  if (isRoute(f)) {
    f.aTime = storeFigure(ext(f.aTime) - ext(109.0f), sites::kRouteEarlyCall);
    f.aTimeSeconds = storeFigure(ext(f.aTimeSeconds) - ext(40.0f), sites::kRouteEarlySeconds);
    f.aTime = storeFigure(ext(f.aTime) * ext(5.0f), sites::kRouteEarlyPoints);
  } else {
    f.aTime = storeFigure(ext(f.aTime) - ext(44.0f), sites::kSprintEarlyCall);
    f.aTime = storeFigure(ext(f.aTime) * ext(5.0f), sites::kSprintEarlyPoints);
  }
}

// Every test is made; the distances are distinct, so at most one matches.
// An unknown distance leaves FFR as it was.
void adjustFinalFraction(RaceFigures& f) {
  for (const FinalFractionAdjustment& entry : kFinalFractionAdjustments) {
    if (f.distance == entry.distance) {
      f.ffr = storeFigure(ext(f.finalFraction) + ext(entry.seconds), sites::kFinalAdjustment);
    }
  }
}

void finalFractionToRating(RaceFigures& f) {
  f.ffr = storeFigure(ext(f.ffr) * ext(5.0f), sites::kFfrTimesFive);
  f.ffr = storeFigure(ext(100.0f) - ext(f.ffr), sites::kFfrFromPar);
  f.lengthsGained = storeFigure(ext(f.lb1) - ext(f.lb2), sites::kLengthsGained);
  f.ffr = storeFigure(ext(f.ffr) + ext(f.lengthsGained), sites::kFfrPlusGained);
}

struct EarlyShareSites {
  FailureSite divide;
  FailureSite share;
  FailureSite percent;
};

// E%: EPR as a whole percentage of TPR, rounded down. Fails when TPR is 0.
void earlyShare(RaceFigures& f, const EarlyShareSites& at) {
  f.ePercent = storeFigure(checkedDivide(ext(f.epr), ext(f.tpr), at.divide), at.share);
  f.ePercent = storeFigure(ext(f.ePercent) * ext(100.0f), at.percent);
  f.ePercent = intFloor(f.ePercent);
}

// Half the deviation from the par variant moves into the ratings, most of it
// into the early one.
void splitVariant(RaceFigures& f) {
  if (isRoute(f)) {
    f.eprVariantShare = storeFigure(ext(f.variant) * ext(0.6f), sites::kRouteEprShare);
    f.ffrVariantShare = storeFigure(ext(f.variant) * ext(0.4f), sites::kRouteFfrShare);
  } else {
    f.eprVariantShare = storeFigure(ext(f.variant) * ext(0.65f), sites::kSprintEprShare);
    f.ffrVariantShare = storeFigure(ext(f.variant) * ext(0.35f), sites::kSprintFfrShare);
  }
}

}  // namespace

float intFloor(float x) { return std::floor(x); }

float convertClockTime(float t) {
  // 2:03.4 typed 203.4 is 123.4 seconds; 1:11.2 typed 111.2 is 71.2.
  if (t >= 200.0f) return storeFigure(ext(t) - ext(80.0f), sites::kClockFrom200);
  if (t >= 100.0f) return storeFigure(ext(t) - ext(40.0f), sites::kClockFrom100);
  return t;
}

void computeEarlyFinalRatings(RaceFigures& f) {
  earlyCallToPoints(f);
  f.epr = storeFigure(ext(100.0f) - ext(f.aTime), sites::kEprFromPar);
  f.epr = storeFigure(ext(f.epr) - ext(f.lb1), sites::kEprLessLb1);
  f.bTime = convertClockTime(f.bTime);
  f.finalFraction = storeFigure(ext(f.bTime) - ext(f.aTimeSeconds), sites::kFinalFraction);
  adjustFinalFraction(f);
  finalFractionToRating(f);
  f.tpr = storeFigure(ext(f.epr) + ext(f.ffr), sites::kTprAsRun);
  earlyShare(f, {sites::kFirstShareDivide, sites::kFirstShare, sites::kFirstPercent});
}

void applyVariant(RaceFigures& f) {
  f.variantPar = storeFigure(ext(17.0f), sites::kVariantPar);
  f.variant = storeFigure(ext(f.variantPar) - ext(f.variant), sites::kVariantDeviation);
  f.variant = storeFigure(checkedDivide(ext(f.variant), ext(2.0f), sites::kVariantHalfDivide),
                          sites::kVariantHalf);
  splitVariant(f);
  f.epr = storeFigure(ext(f.epr) - ext(f.eprVariantShare), sites::kEprLessShare);
  f.ffr = storeFigure(ext(f.ffr) - ext(f.ffrVariantShare), sites::kFfrLessShare);
  f.tpr = storeFigure(ext(f.epr) + ext(f.ffr), sites::kTprWithVariant);
  earlyShare(f, {sites::kSecondShareDivide, sites::kSecondShare, sites::kSecondPercent});
}

}  // namespace torvanel
