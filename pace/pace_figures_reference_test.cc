// Recomputes the pace figures of thousands of running lines with GNU MPFR,
// an arithmetic that shares nothing with the integer code under test: every
// operation rounded to a 64-bit significand, every store rounded to a 32-bit
// float with its exponent range and denormals. Every stored field must have
// the same bits, and a failure the same error at the same point.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "common/run_error.h"
#include "pace/figure_sites.h"
#include "pace/pace_ratings.h"
#include "pace/pace_test_support.h"
#include "pace/sprint_rating.h"

namespace torvanel {
namespace {

namespace sites = figure_sites;

// ---------------------------------------------------------------------------
// The reference arithmetic.

struct ReferenceFailure {
  // Thrown by quotient and store and caught in reference(), where it becomes a Failure that can be
  // compared with the ProgramEnding the code under test throws.
  RunErrorCode code;
  FailureSite site;
};

// A value inside one assignment: 64 significant bits, and an exponent range
// far wider than any figure needs.
class Working {
 public:
  // A float has 24 significant bits, so the conversion to 64 is exact. Rounding can only happen in
  // the operations and in store.
  explicit Working(float value) {
    mpfr_init2(value_, 64);
    mpfr_set_flt(value_, value, MPFR_RNDN);
  }
  // An mpfr_t owns memory for its digits, so a copy needs its own mpfr_init2. A plain member copy
  // would leave two objects clearing the same memory. Both sides hold 64 bits, so the value is
  // copied exactly.
  Working(const Working& other) {
    mpfr_init2(value_, 64);
    mpfr_set(value_, other.value_, MPFR_RNDN);
  }
  // Deleted because the built-in assignment of mpfr_t's contents would share one block of digits
  // between two owners. Nothing here needs it: each step builds a new Working.
  Working& operator=(const Working&) = delete;
  ~Working() { mpfr_clear(value_); }

  mpfr_srcptr get() const { return value_; }
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

using MpfrOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// The 0 only gives the result its 64 bits of precision. The operation then overwrites it, rounding
// once, to nearest with ties to even.
Working apply(MpfrOperation operation, const Working& a, const Working& b) {
  Working result(0.0f);
  operation(result.get(), a.get(), b.get(), MPFR_RNDN);
  return result;
}

Working operator+(const Working& a, const Working& b) { return apply(mpfr_add, a, b); }
Working operator-(const Working& a, const Working& b) { return apply(mpfr_sub, a, b); }
Working operator*(const Working& a, const Working& b) { return apply(mpfr_mul, a, b); }

// MPFR would return infinity or NaN for a zero divisor, and the failure would surface at the
// store, under the wrong site, or not at all. It is therefore caught before dividing, at the site
// of the division itself: 100 / 0 is DivisionByZero, 0 / 0 is Overflow. Zeros of either sign count
// as 0.
Working quotient(const Working& a, const Working& b, FailureSite site) {
  if (mpfr_zero_p(b.get())) {
    throw ReferenceFailure{
        mpfr_zero_p(a.get()) ? RunErrorCode::Overflow : RunErrorCode::DivisionByZero, site};
  }
  return apply(mpfr_div, a, b);
}

// Rounds to 24 bits, then into the binary32 exponent range: denormals below
// 2^-126, 0 below half of 2^-149, infinity at 2^128.
float store(const Working& x, FailureSite site) {
  mpfr_t single;
  mpfr_init2(single, 24);
  // The ternary value records which way this rounding went. The two steps below need it so that a
  // result among the denormals is rounded as if once from x, not twice.
  int ternary = mpfr_set(single, x.get(), MPFR_RNDN);
  const mpfr_exp_t wideMin = mpfr_get_emin();
  const mpfr_exp_t wideMax = mpfr_get_emax();
  // MPFR writes a number as a fraction from 0.5 up to 1 times a power of two. The smallest
  // denormal, 2^-149, is thus 0.5 x 2^-148, and every finite float lies below 1 x 2^128, which
  // gives the limits -148 and 128.
  mpfr_set_emin(-148);
  mpfr_set_emax(128);
  // Changing the limits does not touch a value that already exists; this call applies them,
  // turning a value out of range into infinity, 0 or the smallest denormal.
  ternary = mpfr_check_range(single, ternary, MPFR_RNDN);
  // Denormals have fewer than 24 significant bits. This drops the extra ones, so that the
  // conversion to float below is exact.
  mpfr_subnormalize(single, ternary, MPFR_RNDN);
  const bool overflow = mpfr_inf_p(single) != 0;
  const float stored = mpfr_get_flt(single, MPFR_RNDN);
  // The exponent range is a setting of the MPFR library, not of one number. Left narrow, it would
  // limit every later Working as well, so it is put back, and the memory freed, before the throw
  // below.
  mpfr_set_emin(wideMin);
  mpfr_set_emax(wideMax);
  mpfr_clear(single);
  if (overflow) throw ReferenceFailure{RunErrorCode::Overflow, site};
  return stored;
}

// Takes the floor in MPFR, not with std::floor, which the code under test uses. A float's floor
// always fits in 24 bits, so nothing is rounded: -14.96598 gives -15.
float floorOf(float x) {
  mpfr_t value;
  mpfr_init2(value, 24);
  mpfr_set_flt(value, x, MPFR_RNDN);
  mpfr_floor(value, value);
  const float result = mpfr_get_flt(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

Working w(float value) { return Working(value); }

// ---------------------------------------------------------------------------
// The figures, worked out again with the reference arithmetic.

constexpr std::array<std::pair<float, float>, 13> kAdjustments{{
    {4.5f, -2.6f},
    {5.0f, -9.0f},
    {5.5f, -15.6f},
    {6.0f, -22.0f},
    {6.5f, -28.6f},
    {7.0f, -35.0f},
    {7.5f, -41.6f},
    {8.0f, -23.0f},
    {14.0f, -25.2f},
    {17.0f, -27.0f},
    {8.5f, -29.4f},
    {9.0f, -36.2f},
    {9.5f, -43.4f},
}};

// Entries are compared with == against the float nearest to each decimal. The three factors of 0
// give a rating of 0, since 0 x 1000 + 0.5 is floored to 0.
constexpr std::array<std::pair<float, float>, 13> kFactors{{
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

// The test for 200 must come first, as a time of 203.4 also passes the test for 100 and would then
// lose 40 instead of 80.
float clockSeconds(float t) {
  if (t >= 200.0f) return store(w(t) - w(80.0f), sites::kClockFrom200);
  if (t >= 100.0f) return store(w(t) - w(40.0f), sites::kClockFrom100);
  return t;
}

// Follows computeEarlyFinalRatings store by store. Each store() is one rounding to float and one
// possible failure, so joining two lines into one expression would change last bits and lose a
// site. Results overwrite their inputs: aTime starts as the typed call and ends as points, while
// aTimeSeconds keeps the time that the final fraction needs.
void referenceFirstHalf(RaceFigures& r) {
  if (r.distance >= 8.0f) {
    r.aTime = store(w(r.aTime) - w(109.0f), sites::kRouteEarlyCall);
    r.aTimeSeconds = store(w(r.aTimeSeconds) - w(40.0f), sites::kRouteEarlySeconds);
    r.aTime = store(w(r.aTime) * w(5.0f), sites::kRouteEarlyPoints);
  } else {
    r.aTime = store(w(r.aTime) - w(44.0f), sites::kSprintEarlyCall);
    r.aTime = store(w(r.aTime) * w(5.0f), sites::kSprintEarlyPoints);
  }
  r.epr = store(w(100.0f) - w(r.aTime), sites::kEprFromPar);
  r.epr = store(w(r.epr) - w(r.lb1), sites::kEprLessLb1);
  r.bTime = clockSeconds(r.bTime);
  r.finalFraction = store(w(r.bTime) - w(r.aTimeSeconds), sites::kFinalFraction);
  // No entry matches a distance such as 10, and ffr then keeps its starting value for the steps
  // below.
  for (const auto& [distance, seconds] : kAdjustments) {
    if (r.distance == distance) {
      r.ffr = store(w(r.finalFraction) + w(seconds), sites::kFinalAdjustment);
    }
  }
  r.ffr = store(w(r.ffr) * w(5.0f), sites::kFfrTimesFive);
  r.ffr = store(w(100.0f) - w(r.ffr), sites::kFfrFromPar);
  r.lengthsGained = store(w(r.lb1) - w(r.lb2), sites::kLengthsGained);
  r.ffr = store(w(r.ffr) + w(r.lengthsGained), sites::kFfrPlusGained);
  r.tpr = store(w(r.epr) + w(r.ffr), sites::kTprAsRun);
  // The division and the store of its result have separate sites. A total of 0 fails at the first,
  // with ePercent still unchanged.
  r.ePercent = store(quotient(w(r.epr), w(r.tpr), sites::kFirstShareDivide), sites::kFirstShare);
  r.ePercent = store(w(r.ePercent) * w(100.0f), sites::kFirstPercent);
  r.ePercent = floorOf(r.ePercent);
}

// Needs the typed variant in r.variant and replaces it by half the deviation: 15 becomes (17 - 15)
// / 2 = 1, which takes 0.6 from EPR and 0.4 from FFR on a route. A variant above 17 makes the
// shares negative and so raises both ratings.
void referenceVariant(RaceFigures& r) {
  r.variantPar = store(w(17.0f), sites::kVariantPar);
  r.variant = store(w(r.variantPar) - w(r.variant), sites::kVariantDeviation);
  r.variant =
      store(quotient(w(r.variant), w(2.0f), sites::kVariantHalfDivide), sites::kVariantHalf);
  if (r.distance >= 8.0f) {
    // The weights are floats before they are widened, as in splitVariant. The double 0.6 would be
    // a slightly different number and could change the last bit of the product.
    r.eprVariantShare = store(w(r.variant) * w(0.6f), sites::kRouteEprShare);
    r.ffrVariantShare = store(w(r.variant) * w(0.4f), sites::kRouteFfrShare);
  } else {
    r.eprVariantShare = store(w(r.variant) * w(0.65f), sites::kSprintEprShare);
    r.ffrVariantShare = store(w(r.variant) * w(0.35f), sites::kSprintFfrShare);
  }
  r.epr = store(w(r.epr) - w(r.eprVariantShare), sites::kEprLessShare);
  r.ffr = store(w(r.ffr) - w(r.ffrVariantShare), sites::kFfrLessShare);
  r.tpr = store(w(r.epr) + w(r.ffr), sites::kTprWithVariant);
  r.ePercent = store(quotient(w(r.epr), w(r.tpr), sites::kSecondShareDivide), sites::kSecondShare);
  r.ePercent = store(w(r.ePercent) * w(100.0f), sites::kSecondPercent);
  r.ePercent = floorOf(r.ePercent);
}

void referenceSprint(RaceFigures& r) {
  // Starts again from the typed time because bTime has already been converted. A typed 245 became
  // 165 there, and converting that once more would give 125.
  r.finishSeconds = clockSeconds(r.bTimeTyped);
  // The product stays in 64 bits and only the quotient is stored, so a product beyond the float
  // range does no harm by itself. Six furlongs give 6 x 5280 / 8 = 3960 feet, and the next step
  // 3960 / 8 = 495 lengths.
  r.raceFeet = store(quotient(w(r.distance) * w(5280.0f), w(8.0f), sites::kRaceFeetDivide),
                     sites::kRaceFeet);
  r.raceLengths =
      store(quotient(w(r.raceFeet), w(8.0f), sites::kRaceLengthsDivide), sites::kRaceLengths);
  r.secondsPerLength =
      store(quotient(w(r.finishSeconds), w(r.raceLengths), sites::kPaceDivide), sites::kPace);
  // LB2 lengths are turned into time at the pace worked out above, then the pace is worked out
  // again from the longer time. With 71.2 seconds over 495 lengths and LB2 1.5, the time becomes
  // about 71.416. Product and sum share one store, so they are rounded to float once.
  if (r.lb2 != 0.0f) {
    r.finishSeconds =
        store(w(r.lb2) * w(r.secondsPerLength) + w(r.finishSeconds), sites::kBeatenTime);
    r.secondsPerLength =
        store(quotient(w(r.finishSeconds), w(r.raceLengths), sites::kBeatenPaceDivide),
              sites::kBeatenPace);
  }
  // A distance with no entry in kFactors keeps the distance itself as its factor.
  r.distanceFactor = store(w(r.distance), sites::kFactorStart);
  for (const auto& [distance, factor] : kFactors) {
    // The loop goes on after a match and compares the new factor with the later entries. That is
    // harmless as long as no factor equals a distance in the table: the factors are below 1, the
    // distances 4.5 or more.
    if (r.distanceFactor == distance) r.distanceFactor = store(w(factor), sites::kFactorLookup);
  }
  r.sRate = store(quotient(w(r.distanceFactor), w(r.secondsPerLength), sites::kRatingDivide),
                  sites::kRatingRatio);
  // Adding 0.5 before the floor rounds to the nearest whole number: 0.1358 over a pace of about
  // 0.144274 gives 941.26, then 941.76, and a rating of 941.
  r.sRate = store(w(r.sRate) * w(1000.0f) + w(0.5f), sites::kRatingThousandths);
  r.sRate = floorOf(r.sRate);
}

// ---------------------------------------------------------------------------
// One calculation as the answer screens run it, both ways.

struct Line {
  // The values as typed. The braced lines in kKnownLines rely on this order.
  float distance, aTime, bTime, lb1, lb2, variant;
};

// The common form of a failure from either way of calculating.
struct Failure {
  RunErrorCode code;
  FailureSite site;
};

// The figures count even when there is a failure: they then hold everything stored before it.
struct Outcome {
  RaceFigures figures;
  std::optional<Failure> failure;
};

// Works through a reference into the outcome, so a throw part of the way leaves the earlier stores
// in place for agrees() to compare. The variant is set only between the halves, since
// computeEarlyFinalRatings comes before it is asked.
Outcome underTest(const Line& line) {
  Outcome outcome{pace_test::runningLine(line.distance, line.aTime, line.bTime, line.lb1, line.lb2),
                  std::nullopt};
  RaceFigures& f = outcome.figures;
  try {
    computeEarlyFinalRatings(f);
    f.variant = line.variant;
    applyVariant(f);
    computeSprintRating(f);
  } catch (const ProgramEnding& ending) {
    outcome.failure = Failure{ending.code, ending.site};
  }
  return outcome;
}

// Starts from the same runningLine as underTest, so a field that neither way writes agrees from
// the outset.
Outcome reference(const Line& line) {
  Outcome outcome{pace_test::runningLine(line.distance, line.aTime, line.bTime, line.lb1, line.lb2),
                  std::nullopt};
  RaceFigures& r = outcome.figures;
  try {
    referenceFirstHalf(r);
    r.variant = line.variant;
    referenceVariant(r);
    referenceSprint(r);
  } catch (const ReferenceFailure& failure) {
    outcome.failure = Failure{failure.code, failure.site};
  }
  return outcome;
}

struct Field {
  const char* name;
  // A pointer to member lets one loop read the same field from both sets of figures.
  float RaceFigures::*member;
};

// A new float in RaceFigures is compared only once it is listed here, and the array's size must be
// raised with it. A size larger than the list would leave entries with null pointers at the end.
constexpr std::array<Field, 23> kFields{{
    {"distance", &RaceFigures::distance},
    {"aTime", &RaceFigures::aTime},
    {"aTimeSeconds", &RaceFigures::aTimeSeconds},
    {"bTime", &RaceFigures::bTime},
    {"bTimeTyped", &RaceFigures::bTimeTyped},
    {"lb1", &RaceFigures::lb1},
    {"lb2", &RaceFigures::lb2},
    {"epr", &RaceFigures::epr},
    {"finalFraction", &RaceFigures::finalFraction},
    {"ffr", &RaceFigures::ffr},
    {"lengthsGained", &RaceFigures::lengthsGained},
    {"tpr", &RaceFigures::tpr},
    {"ePercent", &RaceFigures::ePercent},
    {"variant", &RaceFigures::variant},
    {"variantPar", &RaceFigures::variantPar},
    {"eprVariantShare", &RaceFigures::eprVariantShare},
    {"ffrVariantShare", &RaceFigures::ffrVariantShare},
    {"finishSeconds", &RaceFigures::finishSeconds},
    {"raceFeet", &RaceFigures::raceFeet},
    {"raceLengths", &RaceFigures::raceLengths},
    {"secondsPerLength", &RaceFigures::secondsPerLength},
    {"distanceFactor", &RaceFigures::distanceFactor},
    {"sRate", &RaceFigures::sRate},
}};

std::string describe(const Line& line) {
  using pace_test::exactText;
  return "distance " + exactText(line.distance) + ", A-TIME " + exactText(line.aTime) +
         ", B-TIME " + exactText(line.bTime) + ", LB1 " + exactText(line.lb1) + ", LB2 " +
         exactText(line.lb2) + ", variant " + exactText(line.variant);
}

// The text is also the key under which the test counts outcomes, so it must stay distinct for each
// pair of code and site.
std::string describe(const std::optional<Failure>& failure) {
  if (!failure) return "no failure";
  char text[48];
  std::snprintf(text, sizeof text, "error %d at %04X:%04X", static_cast<int>(failure->code),
                failure->site.segment, failure->site.offset);
  return text;
}

bool sameFailure(const std::optional<Failure>& a, const std::optional<Failure>& b) {
  // Once both are known to be present or both absent, looking at one is enough before reading the
  // values.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->code == b->code && a->site.segment == b->site.segment &&
         a->site.offset == b->site.offset;
}

::testing::AssertionResult agrees(const Line& line, const Outcome& tested,
                                  const Outcome& expected) {
  if (!sameFailure(tested.failure, expected.failure)) {
    return ::testing::AssertionFailure() << describe(line) << ": " << describe(tested.failure)
                                         << ", reference " << describe(expected.failure);
  }
  // This runs after matching failures too, so a store that was skipped or made too early before
  // the failure is also found.
  for (const Field& field : kFields) {
    const float got = tested.figures.*field.member;
    const float want = expected.figures.*field.member;
    // Compares bits because == would accept -0 for 0 and would reject a NaN against itself.
    if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) {
      return ::testing::AssertionFailure()
             << describe(line) << ": " << field.name << " " << pace_test::exactText(got)
             << ", reference " << pace_test::exactText(want);
    }
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Running lines: as typed from a racing paper, and far outside racing use.

class LineMaker {
 public:
  // All draws come from one generator, so adding or reordering a draw changes every line made
  // after it. A fixed seed repeats the same lines with the same standard library; another
  // library's distributions may give different ones.
  explicit LineMaker(std::uint32_t seed) : random_(seed) {}

  // A decimal with one place, as typed: the float nearest to it.
  float typed(int lowTenths, int highTenths) {
    // Drawing whole tenths and going through text gives the value a typed decimal would have: 1112
    // becomes "111.2", and strtof takes the float nearest to that.
    const int tenths = std::uniform_int_distribution<int>(lowTenths, highTenths)(random_);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return std::strtof(text, nullptr);
  }

  // Whole lengths plus a chart fraction: nose, head, neck, 1/4, 1/2, 3/4.
  float lengths() {
    static constexpr std::array<const char*, 7> kFractions{"",   ".06", ".12", ".25",
                                                           ".5", ".75", ""};
    const int whole = std::uniform_int_distribution<int>(0, 25)(random_);
    const char* fraction = kFractions[pick(kFractions.size())];
    const std::string text = std::to_string(whole) + fraction;
    return std::strtof(text.c_str(), nullptr);
  }

  Line ordinary() {
    // 10, 1 and 7.9 are in neither table, so they test the paths for an unknown distance. 7.9 also
    // lies just below the limit for a route.
    static constexpr std::array<float, 16> kDistances{4.5f, 5, 5.5f, 6,  6.5f, 7,  7.5f, 8,
                                                      8.5f, 9, 9.5f, 14, 17,   10, 1,    7.9f};
    Line line{};
    line.distance = kDistances[pick(kDistances.size())];
    // The early call must suit the distance, since 109 is taken from a route's and 44 from a
    // sprint's. The ranges are 105.0 to 125.0 and 21.0 to 48.0.
    const bool route = line.distance >= 8;
    line.aTime = route ? typed(1050, 1250) : typed(210, 480);
    line.bTime = route ? typed(1330, 2150) : typed(500, 1300);
    line.lb1 = lengths();
    line.lb2 = lengths();
    line.variant = typed(0, 400);
    return line;
  }

  // Each value in turn ordinary, any finite float, or a value at an edge.
  Line extreme() {
    Line line = ordinary();
    for (float* value :
         {&line.distance, &line.aTime, &line.bTime, &line.lb1, &line.lb2, &line.variant}) {
      // Choices 0 and 3 both keep the ordinary value, so about half the values stay plausible and
      // many lines get past the first stores.
      const std::size_t choice = pick(4);
      if (choice == 1) *value = anyFiniteFloat();
      if (choice == 2) *value = edgeValue();
    }
    return line;
  }

  // LB2 of minus the race in lengths: the horse's own time comes out as 0 or
  // as a tiny remainder.
  Line beatenByTheWholeRace() {
    Line line = ordinary();
    // A furlong is 660 feet, or 82.5 lengths of 8 feet. Six furlongs give LB2 -495, and -495 times
    // the time per length cancels the time, apart from rounding.
    line.lb2 = -line.distance * 82.5f;
    // The result lies between 6.25 and 31.25, below 100, so the clock rule leaves it alone.
    line.bTime = typed(500, 2500) / 8;
    return line;
  }

  // EPR of exactly 0 less a tiny LB1, and a tiny race time: quotients and
  // shares that come out as denormals.
  Line tiny() {
    Line line = ordinary();
    // Both calls are 20 above par, and 20 x 5 takes all 100 points. EPR is then exactly minus LB1.
    line.aTime = line.distance >= 8 ? 129 : 64;
    line.lb1 = tinyFloat();
    if (pick(2) == 0) line.bTime = tinyFloat();
    return line;
  }

  // Lengths chosen so that TPR as run lands on or next to 0, with EPR left
  // as it is or brought to 0 too, or a variant that takes the total to 0.
  Line balanced() {
    Line line = ordinary();
    line.lb1 = 0;
    line.lb2 = 0;
    // The trial is the whole calculation without lengths, so its EPR and TPR already have the
    // variant moved in. If it fails, the line is used as it stands.
    const Outcome trial = reference(line);
    if (trial.failure) return line;
    switch (pick(3)) {
      case 0:
        // Each length of LB2 takes one point from FFR, so this lowers the final total by the
        // trial's own TPR.
        line.lb2 = trial.figures.tpr;
        break;
      case 1:
        // LB1 takes EPR down by the trial's EPR and adds as much to FFR. With LB2 set as well,
        // both final ratings come to 0 or close to it, the case of zero by zero.
        line.lb1 = trial.figures.epr;
        line.lb2 = trial.figures.tpr;
        break;
      default:
        line.variant = 17 - 2 * trial.figures.tpr;
        break;
    }
    return line;
  }

 private:
  std::size_t pick(std::size_t count) {
    // Both ends of the distribution are included, hence count - 1. A count of 0 would wrap round
    // to the largest size_t.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  float anyFiniteFloat() {
    for (;;) {
      // Random bits make every exponent equally likely, so tiny and huge values are as common as
      // ordinary ones. Infinities and NaNs are drawn again.
      const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
      if (std::isfinite(value)) return value;
    }
  }

  // A float of either sign below 2^-107, a denormal one time in five.
  float tinyFloat() {
    // Exponent field 0 gives a denormal or zero; 20 gives sizes from 2^-107 to just under 2^-106.
    // The mask below keeps the sign and the 23 fraction bits and leaves the exponent field clear.
    const auto exponent = static_cast<std::uint32_t>(pick(21));
    const std::uint32_t signAndFraction = static_cast<std::uint32_t>(random_()) & 0x807FFFFFu;
    return std::bit_cast<float>(signAndFraction | (exponent << 23));
  }

  // The ends of the float range, the smallest floats, and the values that
  // overflow a race length or a rating.
  float edgeValue() {
    using Limits = std::numeric_limits<float>;
    // A distance of 6E35 makes 6E35 x 660 = 3.96E38 feet, above the largest float of about 3.4E38,
    // so the store of the race feet overflows.
    static constexpr std::array<float, 12> kEdges{
        0.0f,  -0.0f,  Limits::max(), -Limits::max(),
        1e38f, -1e38f, Limits::min(), Limits::denorm_min(),
        6e35f, 1e-40f, -1e-40f,       1e18f};
    return kEdges[pick(kEdges.size())];
  }

  std::mt19937 random_;
};

// Lines whose figures are known by hand, failures among them.
constexpr std::array<Line, 16> kKnownLines{{
    {6, 45.4f, 111.2f, 2, 1.5f, 17},
    {6, 44, 146, 0, 0, 17},
    {6, 64, 146, 0, 0, 17},
    {8.5f, 111, 177, 0, 0, 3},
    {6, 61, 142, 2, 0, -23},
    {9, 110.8f, 148, 1, 6, 17},
    {4.5f, 45.6f, 52.6f, 0.2f, 4, 7},
    {8.5f, 111.4f, 144.2f, 1, 0.5f, 15},
    {6, 66, 131.2f, 1, 0.5f, 17},
    {9.5f, 112, 199.8f, 0, 0, 17},
    {10, 112, 203.2f, 1, 0.5f, 17},
    {0, 46, 111.2f, 0, 0, 17},
    {8, 110, 245, 0, -660, 17},
    {14, 70, 368.75f, 0, -1155, 17},
    {6e35f, 46, 111.2f, 0, 0, 17},
    {3825929.5f, 46, 100, 0, 0, 17},
}};

// Runs each line both ways and counts the reference's outcomes, then checks that the sample was
// wide enough.
TEST(PaceFiguresReference, EveryStoreAndFailureMatchesMpfr) {
  LineMaker maker(20240611);
  std::map<std::string, int> seen;
  int disagreements = 0;
  auto check = [&](const Line& line) {
    const Outcome tested = underTest(line);
    const Outcome expected = reference(line);
    const ::testing::AssertionResult result = agrees(line, tested, expected);
    // Only the first 20 disagreements are printed, but all are counted, so the check for 0 below
    // still sees the rest.
    if (!result && ++disagreements <= 20) ADD_FAILURE() << result.message();
    ++seen[describe(expected.failure)];
  };
  // The fixed lines bring rare failures into the sample whatever the generator draws.
  for (const Line& line : kKnownLines) check(line);
  for (int i = 0; i < 2000; ++i) check(maker.ordinary());
  for (int i = 0; i < 1500; ++i) check(maker.extreme());
  for (int i = 0; i < 500; ++i) check(maker.beatenByTheWholeRace());
  for (int i = 0; i < 1000; ++i) check(maker.balanced());
  for (int i = 0; i < 500; ++i) check(maker.tiny());
  EXPECT_EQ(disagreements, 0);

  // The sample must reach every way the figures fail in practice, or the
  // comparison above proves less than it seems to.
  const std::array<std::optional<Failure>, 9> kMustReach{{
      std::nullopt,
      Failure{RunErrorCode::DivisionByZero, sites::kFirstShareDivide},
      Failure{RunErrorCode::Overflow, sites::kFirstShareDivide},
      Failure{RunErrorCode::DivisionByZero, sites::kSecondShareDivide},
      Failure{RunErrorCode::Overflow, sites::kSecondShareDivide},
      Failure{RunErrorCode::DivisionByZero, sites::kPaceDivide},
      Failure{RunErrorCode::DivisionByZero, sites::kRatingDivide},
      Failure{RunErrorCode::Overflow, sites::kRatingDivide},
      Failure{RunErrorCode::Overflow, sites::kRaceFeet},
  }};
  for (const std::optional<Failure>& outcome : kMustReach) {
    // Looking up an outcome that never occurred adds it with a count of 0, which fails the check
    // as intended.
    EXPECT_GT(seen[describe(outcome)], 0) << "never reached: " << describe(outcome);
  }
}

}  // namespace
}  // namespace torvanel
