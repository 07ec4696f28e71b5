#include "pace/sprint_rating.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/number_text.h"
#include "pace/figure_sites.h"
#include "pace/pace_ratings.h"
#include "pace/pace_test_support.h"

namespace torvanel {
namespace {

using pace_test::failsWith;
using pace_test::sameFloat;
namespace sites = figure_sites;

// S-RATE reads only the distance, the typed B-TIME and LB2.
RaceFigures finish(float distance, float bTime, float lb2) {
  return pace_test::runningLine(distance, 0, bTime, 0, lb2);
}

TEST(ComputeSprintRating, WorkedSprintStoresEveryStep) {
  RaceFigures f = finish(6, 111.2f, 1.5f);
  computeSprintRating(f);
  EXPECT_TRUE(sameFloat(f.raceFeet, 3960));
  EXPECT_TRUE(sameFloat(f.raceLengths, 495));
  EXPECT_TRUE(sameFloat(f.finishSeconds, 71.415756f));  // 71.199997 and 1.5 lengths
  EXPECT_TRUE(sameFloat(f.secondsPerLength, 0.14427425f));
  EXPECT_TRUE(sameFloat(f.distanceFactor, 0.1358f));
  EXPECT_TRUE(sameFloat(f.sRate, 941));  // from 0.94126296 and 941.76294
}

TEST(ComputeSprintRating, WinnerKeepsTheRacePace) {
  RaceFigures f = finish(6, 111.2f, 0);
  computeSprintRating(f);
  EXPECT_TRUE(sameFloat(f.finishSeconds, 71.199997f));
  EXPECT_TRUE(sameFloat(f.secondsPerLength, 0.14383838f));
  EXPECT_TRUE(sameFloat(f.sRate, 944));
}

TEST(ComputeSprintRating, NoseMakesTheHorseSlightlySlower) {
  RaceFigures winner = finish(6, 111.2f, 0);
  RaceFigures nosed = finish(6, 111.2f, 0.06f);
  computeSprintRating(winner);
  computeSprintRating(nosed);
  EXPECT_GT(nosed.finishSeconds, winner.finishSeconds);
  EXPECT_GT(nosed.secondsPerLength, winner.secondsPerLength);
  EXPECT_LE(nosed.sRate, winner.sRate);
}

struct RaceLengthCase {
  float distance, feet, lengths;
};

TEST(ComputeSprintRating, RaceLengthFromDistanceCode) {
  const std::vector<RaceLengthCase> cases = {
      {6, 3960, 495},   {4.5f, 2970, 371.25f}, {8.5f, 5610, 701.25f},
      {14, 9240, 1155}, {17, 11220, 1402.5f},
  };
  for (const RaceLengthCase& c : cases) {
    RaceFigures f = finish(c.distance, 111.2f, 0);
    computeSprintRating(f);
    EXPECT_TRUE(sameFloat(f.raceFeet, c.feet)) << c.distance;
    EXPECT_TRUE(sameFloat(f.raceLengths, c.lengths)) << c.distance;
  }
}

struct RatingCase {
  const char* what;
  float distance, bTime, lb2;
  float factor, sRate;
  const char* shown;  // as the screen shows the stored rating
};

TEST(ComputeSprintRating, RatingAgainstTheDistancePar) {
  const std::vector<RatingCase> cases = {
      {"worked sprint", 6, 111.2f, 1.5f, 0.1358f, 941, " 941"},
      {"winner", 6, 111.2f, 0, 0.1358f, 944, " 944"},
      // Exact decimals and doubles both give 956.
      {"per-store rounding at 6 1/2", 6.5f, 117, 0, 0.1372f, 955, " 955"},
      // Doubles give 962.
      {"per-store rounding at 5", 5, 58.2f, 0, 0.1358f, 963, " 963"},
      {"faster than par", 5.5f, 100, 0, 0.1358f, 1027, " 1027"},
      {"no table: a mile in 1:38", 1, 138, 0, 1, 842, " 842"},
      {"no table: 7.9", 7.9f, 131.2f, 0, 7.9f, 56456, " 56456"},
      {"no table: 10", 10, 131.2f, 0, 10, 90461, " 90461"},
      // LB2 -495 leaves 9.2E-7 seconds for the whole race.
      {"a huge rating", 6, 111.2f, -495, 0.1358f, 72760082432.0f, " 7.276008E+10"},
      {"7 1/2 furlongs", 7.5f, 111.2f, 0, 0, 0, " 0"},
      {"7 1/2 furlongs, beaten", 7.5f, 131.4f, 12.5f, 0, 0, " 0"},
      {"1 mile 40 yards", 14, 146.2f, 0, 0, 0, " 0"},
      {"1 mile 70 yards", 17, 147, 3, 0, 0, " 0"},
      {"1 mile 70 yards, a time below 0", 17, 95, -2000, 0, 0, " 0"},
  };
  for (const RatingCase& c : cases) {
    RaceFigures f = finish(c.distance, c.bTime, c.lb2);
    computeSprintRating(f);
    EXPECT_TRUE(sameFloat(f.distanceFactor, c.factor)) << c.what;
    EXPECT_TRUE(sameFloat(f.sRate, c.sRate)) << c.what;
    EXPECT_EQ(numberText(f.sRate), c.shown) << c.what;
  }
}

// The ratio 20126887837696 times 1000 lies exactly halfway between two
// floats, 2^31 apart. The half added for rounding tips it upward only while it
// is held in the 64-bit significand; a 53-bit double would lose it and the tie
// would go down to the even neighbour, 20126886763954176.
TEST(ComputeSprintRating, ThousandthsAndRoundingHalfAreOneStep) {
  RaceFigures f = finish(3825929.5f, 100, 0);
  computeSprintRating(f);
  EXPECT_TRUE(sameFloat(f.sRate, 20126888911437824.0f));
}

// The answer screens run the whole calculation; the variant moves only the
// pace ratings.
TEST(ComputeSprintRating, VariantDoesNotChangeTheRating) {
  auto ratingWithVariant = [](float variant) {
    RaceFigures f = pace_test::runningLine(6, 45.4f, 111.2f, 2, 1.5f);
    computeEarlyFinalRatings(f);
    f.variant = variant;
    applyVariant(f);
    computeSprintRating(f);
    return f.sRate;
  };
  EXPECT_TRUE(sameFloat(ratingWithVariant(3), 941));
  EXPECT_TRUE(sameFloat(ratingWithVariant(17), 941));
  EXPECT_TRUE(sameFloat(ratingWithVariant(40), 941));
}

struct SprintFailureCase {
  const char* what;
  float distance, bTime, lb2;
  RunErrorCode code;
  FailureSite site;
};

TEST(ComputeSprintRating, FailuresStopTheProgramAtTheirPoint) {
  const std::vector<SprintFailureCase> cases = {
      {"distance 0", 0, 111.2f, 0, RunErrorCode::DivisionByZero, sites::kPaceDivide},
      {"race too short for its time", 1e-40f, 111.2f, 0, RunErrorCode::Overflow, sites::kPace},
      {"time brought to 0 at 6 furlongs", 6, 61.875f, -495, RunErrorCode::DivisionByZero,
       sites::kRatingDivide},
      {"time brought to 0 at a mile", 8, 245, -660, RunErrorCode::DivisionByZero,
       sites::kRatingDivide},
      {"zero by zero at 7 1/2", 7.5f, 77.34375f, -618.75f, RunErrorCode::Overflow,
       sites::kRatingDivide},
      {"zero by zero at 1 mile 40 yards", 14, 368.75f, -1155, RunErrorCode::Overflow,
       sites::kRatingDivide},
      {"race feet beyond float range", 6e35f, 111.2f, 0, RunErrorCode::Overflow, sites::kRaceFeet},
      {"ratio beyond float range", 1e30f, 111.2f, 0, RunErrorCode::Overflow, sites::kRatingRatio},
      {"thousandths beyond float range", 1e18f, 111.2f, 0, RunErrorCode::Overflow,
       sites::kRatingThousandths},
  };
  for (const SprintFailureCase& c : cases) {
    RaceFigures f = finish(c.distance, c.bTime, c.lb2);
    EXPECT_TRUE(failsWith([&] { computeSprintRating(f); }, {c.code, c.site})) << c.what;
  }
}

// The pace ratings take distance 0 without complaint; only S-RATE divides by
// the race length.
TEST(ComputeSprintRating, DistanceZeroFailsOnlyAfterTheVariant) {
  RaceFigures f = pace_test::runningLine(0, 46, 111.2f, 0, 0);
  computeEarlyFinalRatings(f);
  f.variant = 17;
  applyVariant(f);
  EXPECT_TRUE(sameFloat(f.ffr, 100));
  EXPECT_TRUE(failsWith([&] { computeSprintRating(f); },
                        {RunErrorCode::DivisionByZero, sites::kPaceDivide}));
}

// 660 lengths behind a horse that runs a length in 0.25 seconds is exactly
// the whole race time; the stores before the failing division stay.
TEST(ComputeSprintRating, TimeBroughtToZeroKeepsTheStoresBeforeIt) {
  RaceFigures f = finish(8, 245, -660);
  EXPECT_TRUE(failsWith([&] { computeSprintRating(f); },
                        {RunErrorCode::DivisionByZero, sites::kRatingDivide}));
  EXPECT_TRUE(sameFloat(f.raceLengths, 660));
  EXPECT_TRUE(sameFloat(f.finishSeconds, 0));
  EXPECT_TRUE(sameFloat(f.secondsPerLength, 0));
  EXPECT_TRUE(sameFloat(f.distanceFactor, 0.1397f));
  EXPECT_TRUE(sameFloat(f.sRate, 0));
}

}  // namespace
}  // namespace torvanel
