/*
 * Compares the pace ratings with fixed expected floats, first the two small helpers, then the
 * halves of the calculation, then the failures. A case builds its figures with runningLine from
 * the typed distance, times and lengths, runs computeEarlyFinalRatings, stores the typed variant
 * and runs applyVariant. That order is required: the second half reads the EPR and FFR left by the
 * first and overwrites the variant. Both halves change the figures in place, so every row starts
 * from a new set. The failure cases check the error and its site, and some also check what was
 * stored before it.
 */
#include "pace/pace_ratings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "pace/figure_sites.h"
#include "pace/pace_test_support.h"

namespace torvanel {
namespace {

using pace_test::failsWith;
using pace_test::runningLine;
using pace_test::sameFloat;
using pace_test::sevenDigits;
namespace sites = figure_sites;

struct FloatCase {
  float in;
  float out;
};

TEST(IntFloor, RoundsTowardMinusInfinity) {
  const std::vector<FloatCase> cases = {
      {52.753616f, 52.0f},
      {-0.5f, -1.0f},
      {-12.5f, -13.0f},
      {-14.96598f, -15.0f},
      {-229.7297f, -230.0f},
      {941.76294f, 941.0f},
      {3.0f, 3.0f},
      {-3.0f, -3.0f},
      {0.99999994f, 0.0f},
      {72760082432.0f, 72760082432.0f},
      {std::numeric_limits<float>::denorm_min(), 0.0f},
      {-std::numeric_limits<float>::denorm_min(), -1.0f},
      {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
  };
  for (const FloatCase& c : cases) {
    EXPECT_TRUE(sameFloat(intFloor(c.in), c.out)) << "intFloor(" << c.in << ")";
  }
}

// The rows sit on both sides of the limits at 100 and 200, and both limits belong to the higher
// rule.
TEST(ConvertClockTime, MinutesAndSecondsTypedAsOneNumber) {
  const std::vector<FloatCase> cases = {
      {99.9f, 99.9f},         // under a minute: as typed
      {100.0f, 60.0f},        // 1:00
      {111.2f, 71.2f},        // 1:11.2
      {199.9f, 159.9f},       // 1:99.9 is not a clock time, but the rule still takes 40
      {200.0f, 120.0f},       // 2:00
      {203.4f, 123.399994f},  // 2:03.4: 203.4 is stored 6E-6 low and keeps that error
      {310.0f, 230.0f},       // three minutes and more are not converted further
      {-5.0f, -5.0f},
  };
  for (const FloatCase& c : cases) {
    EXPECT_TRUE(sameFloat(convertClockTime(c.in), c.out)) << "convertClockTime(" << c.in << ")";
  }
}

// A sprint of six furlongs, with every stored value of the first half.
TEST(ComputeEarlyFinalRatings, WorkedSprintStoresEveryStep) {
  // In exact decimals: (45.4 - 44) x 5 = 7 and 100 - 7 - 2 = 91 for EPR. The time 111.2 is 71.2
  // seconds, less 45.4 leaves 25.8, and (25.8 - 22) x 5 = 19. FFR is 100 - 19 + 0.5 = 81.5 and TPR
  // 172.5. The expected floats differ in their last digits because every step is rounded when
  // stored.
  RaceFigures f = runningLine(6, 45.4f, 111.2f, 2, 1.5f);
  computeEarlyFinalRatings(f);
  EXPECT_TRUE(sameFloat(f.aTime, 7.0000076f));         // (45.400002 - 44) x 5
  EXPECT_TRUE(sameFloat(f.aTimeSeconds, 45.400002f));  // a sprint keeps it as typed
  EXPECT_TRUE(sameFloat(f.epr, 90.999992f));
  EXPECT_TRUE(sameFloat(f.bTime, 71.199997f));
  EXPECT_TRUE(sameFloat(f.finalFraction, 25.799995f));
  EXPECT_TRUE(sameFloat(f.lengthsGained, 0.5f));
  EXPECT_TRUE(sameFloat(f.ffr, 81.500023f));
  EXPECT_TRUE(sameFloat(f.tpr, 172.50002f));
  EXPECT_TRUE(sameFloat(f.ePercent, 52.0f));  // from 0.52753615 and 52.753616
  // Converting bTime must leave the typed time alone, because the sprint rating starts from it
  // again.
  EXPECT_TRUE(sameFloat(f.bTimeTyped, 111.2f));
}

struct FirstHalfCase {
  const char* what;
  float distance, aTime, bTime, lb1, lb2;
  // Expected results; the line above holds the input.
  float aTimeSeconds, finalFraction, ffr;
};

// The first row traced: 110 - 40 = 70 and 147 - 40 = 107 seconds, a final fraction of 37. The
// mile's adjustment of -23 leaves 14, worth 70 points, so FFR is 30. In the last row there is no
// adjustment, and FFR is 100 plus the 0.75 lengths gained.
TEST(ComputeEarlyFinalRatings, DistanceDecidesEarlyCallAndAdjustment) {
  const std::vector<FirstHalfCase> cases = {
      {"a mile is a route: 40 off the early call", 8, 110, 147, 0, 0, 70, 37, 30},
      {"7 1/2 furlongs is a sprint", 7.5f, 46, 111.2f, 0, 0, 46, 25.199997f, 182},
      {"a route's early call always loses 40", 8, 59, 147, 0, 0, 19, 88, -225},
      // 35.2 less 25.2 lands four steps of 2^-20 below 10, so FFR is 5 steps of 2^-18 above 50.
      {"1 mile 40 yards", 14, 110, 145.2f, 0, 0, 70, 35.199997f, 50.000019f},
      {"1 mile 70 yards", 17, 110, 147, 0, 0, 70, 37, 50},
      {"a distance in no table rates the final fraction as 0", 10, 110, 147, 1, 0.25f, 70, 37,
       100.75f},
  };
  for (const FirstHalfCase& c : cases) {
    RaceFigures f = runningLine(c.distance, c.aTime, c.bTime, c.lb1, c.lb2);
    computeEarlyFinalRatings(f);
    EXPECT_TRUE(sameFloat(f.aTimeSeconds, c.aTimeSeconds)) << c.what;
    EXPECT_TRUE(sameFloat(f.finalFraction, c.finalFraction)) << c.what;
    EXPECT_TRUE(sameFloat(f.ffr, c.ffr)) << c.what;
  }
}

struct VariantSplitCase {
  const char* what;
  float distance, aTime, bTime, variant;
  // Expected shares, and the ratings after the shares have been taken off.
  float eprShare, ffrShare, epr, ffr;
};

// All three deviations halve to 1 or -1, so the shares are the weights themselves. On the mile EPR
// goes from 95 to 94.4 and FFR from 30 to 29.6.
TEST(ApplyVariant, SplitsHalfTheDeviationByRouteOrSprint) {
  const std::vector<VariantSplitCase> cases = {
      {"route: 0.6 and 0.4", 8, 110, 147, 15, 0.6f, 0.4f, 94.400002f, 29.6f},
      {"sprint: 0.65 and 0.35", 7.5f, 46, 111.2f, 15, 0.65f, 0.35f, 89.349998f, 181.64999f},
      {"a variant above par raises both", 8, 110, 147, 19, -0.6f, -0.4f, 95.599998f, 30.4f},
  };
  for (const VariantSplitCase& c : cases) {
    RaceFigures f = runningLine(c.distance, c.aTime, c.bTime, 0, 0);
    computeEarlyFinalRatings(f);
    f.variant = c.variant;
    applyVariant(f);
    EXPECT_TRUE(sameFloat(f.variantPar, 17)) << c.what;
    // applyVariant leaves half the deviation where the typed variant was, so a second call on the
    // same figures would start from the wrong number.
    EXPECT_TRUE(sameFloat(f.variant, (17 - c.variant) / 2)) << c.what;
    EXPECT_TRUE(sameFloat(f.eprVariantShare, c.eprShare)) << c.what;
    EXPECT_TRUE(sameFloat(f.ffrVariantShare, c.ffrShare)) << c.what;
    EXPECT_TRUE(sameFloat(f.epr, c.epr)) << c.what;
    EXPECT_TRUE(sameFloat(f.ffr, c.ffr)) << c.what;
  }
}

struct ShownCase {
  const char* what;
  float distance, aTime, bTime, lb1, lb2, variant;
  // Text, not floats: these are the ratings as sevenDigits writes them.
  std::string epr, ffr, tpr;
  float ePercent;
};

// A variant of 17 is no deviation and leaves the ratings as run. In the second row EPR ends just
// under 90, so its share of 180 falls just short of a half and the floor gives 49, which is why
// the order and number of stores matter.
TEST(PaceRatings, FiguresAsShown) {
  const std::vector<ShownCase> cases = {
      {"worked sprint", 6, 45.4f, 111.2f, 2, 1.5f, 17, "90.99999", "81.50002", "172.5", 52},
      // Exact decimals give 90/180 and 50.
      {"per-store rounding, route", 9, 110.8f, 148, 1, 6, 17, "89.99998", "90.00002", "180", 49},
      // Doubles give 54.
      {"per-store rounding, sprint", 4.5f, 45.6f, 52.6f, 0.2f, 4, 7, "88.55001", "72.45", "161",
       55},
      {"route at par variant", 8.5f, 111.4f, 144.2f, 1, 0.5f, 17, "86.99999", "83.50002", "170.5",
       51},
      {"route, variant 15", 8.5f, 111.4f, 144.2f, 1, 0.5f, 15, "86.39999", "83.10002", "169.5", 50},
      {"negative E% from -14.96598", 6, 66, 131.2f, 1, 0.5f, 17, "-11", "84.50002", "73.50002",
       -15},
      {"negative E% from -229.7297", 9.5f, 112, 199.8f, 0, 0, 17, "85", "-122", "-37", -230},
      {"negative E% from exactly -12.5", 6, 64, 144, 1, 2, 17, "-1", "9", "8", -13},
      {"distance in no table", 10, 112, 203.2f, 1, 0.5f, 17, "84", "100.5", "184.5", 45},
  };
  for (const ShownCase& c : cases) {
    RaceFigures f = runningLine(c.distance, c.aTime, c.bTime, c.lb1, c.lb2);
    computeEarlyFinalRatings(f);
    f.variant = c.variant;
    applyVariant(f);
    EXPECT_EQ(sevenDigits(f.epr), c.epr) << c.what;
    EXPECT_EQ(sevenDigits(f.ffr), c.ffr) << c.what;
    EXPECT_EQ(sevenDigits(f.tpr), c.tpr) << c.what;
    EXPECT_TRUE(sameFloat(f.ePercent, c.ePercent)) << c.what;
  }
}

struct FailureCase {
  const char* what;
  float distance, aTime, bTime, lb1, lb2, variant;
  // True when the first half itself must fail, false when only applyVariant does.
  bool beforeVariant;
  RunErrorCode code;
  FailureSite site;
};

// Third row: EPR 90 and FFR -83 make 7, and a variant of 3 gives (17 - 3) / 2 = 7, which the two
// shares take off together.
TEST(PaceRatings, ZeroTotalStopsTheProgram) {
  const std::vector<FailureCase> cases = {
      {"EPR 100, FFR -100", 6, 44, 146, 0, 0, 17, true, RunErrorCode::DivisionByZero,
       sites::kFirstShareDivide},
      {"EPR and FFR both 0: zero by zero", 6, 64, 146, 0, 0, 17, true, RunErrorCode::Overflow,
       sites::kFirstShareDivide},
      {"the variant brings TPR to 0", 8.5f, 111, 177, 0, 0, 3, false, RunErrorCode::DivisionByZero,
       sites::kSecondShareDivide},
      // EPR 13 and FFR 7 lose exactly 13 and 7 to a deviation of 20.
      {"the variant brings both to 0", 6, 61, 142, 2, 0, -23, false, RunErrorCode::Overflow,
       sites::kSecondShareDivide},
  };
  for (const FailureCase& c : cases) {
    RaceFigures f = runningLine(c.distance, c.aTime, c.bTime, c.lb1, c.lb2);
    auto firstHalf = [&] { computeEarlyFinalRatings(f); };
    const pace_test::ExpectedFailure failure{c.code, c.site};
    if (c.beforeVariant) {
      EXPECT_TRUE(failsWith(firstHalf, failure)) << c.what;
      // After a failed first half the figures are incomplete, so the second half is not run on
      // them.
      continue;
    }
    // Called outside failsWith: this half must succeed here, and a throw would fail the test.
    firstHalf();
    f.variant = c.variant;
    EXPECT_TRUE(failsWith([&] { applyVariant(f); }, failure)) << c.what;
  }
}

// The failing division stores nothing: E% keeps the never-shown first value.
TEST(ApplyVariant, ZeroTotalAfterVariantKeepsEveryStoreBeforeIt) {
  RaceFigures f = runningLine(8.5f, 111, 177, 0, 0);
  computeEarlyFinalRatings(f);
  EXPECT_TRUE(sameFloat(f.epr, 90));
  EXPECT_TRUE(sameFloat(f.ffr, -83));
  EXPECT_TRUE(sameFloat(f.tpr, 7));
  // 90 / 7 x 100 is about 1285.7, floored.
  EXPECT_TRUE(sameFloat(f.ePercent, 1285));
  f.variant = 3;
  EXPECT_TRUE(failsWith([&] { applyVariant(f); },
                        {RunErrorCode::DivisionByZero, sites::kSecondShareDivide}));
  // The shares are 7 x 0.6 and 7 x 0.4. EPR and FFR then end as the same float with opposite
  // signs, which makes the total exactly 0 and not merely small.
  EXPECT_TRUE(sameFloat(f.variant, 7));
  EXPECT_TRUE(sameFloat(f.eprVariantShare, 4.2000003f));
  EXPECT_TRUE(sameFloat(f.ffrVariantShare, 2.8f));
  EXPECT_TRUE(sameFloat(f.epr, 85.800003f));
  EXPECT_TRUE(sameFloat(f.ffr, -85.800003f));
  EXPECT_TRUE(sameFloat(f.tpr, 0));
  EXPECT_TRUE(sameFloat(f.ePercent, 1285));
}

TEST(PaceRatings, ResultBeyondFloatRangeIsOverflowAtItsStore) {
  const float huge = std::numeric_limits<float>::max();
  // Five times the largest float is the first result out of range, so the failure belongs to the
  // store of the points, and aTime keeps the value stored before it.
  RaceFigures early = runningLine(6, huge, 100, 0, 0);
  EXPECT_TRUE(failsWith([&] { computeEarlyFinalRatings(early); },
                        {RunErrorCode::Overflow, sites::kSprintEarlyPoints}));
  EXPECT_TRUE(sameFloat(early.aTime, huge));  // less 44 still rounds to the largest float

  // EPR still fits, as 95 less the largest float rounds to its negative. LB1 less LB2 is twice the
  // largest float and is the first store to overflow.
  RaceFigures lengths = runningLine(8, 110, 100, huge, -huge);
  EXPECT_TRUE(failsWith([&] { computeEarlyFinalRatings(lengths); },
                        {RunErrorCode::Overflow, sites::kLengthsGained}));
}

}  // namespace
}  // namespace torvanel
