/*
 * Checks the arithmetic and the float store of Extended against three independent sources of
 * truth. Tables of hand-worked cases cover the rounding edges and run on every machine; the
 * integer helpers are compared with the compiler's 128-bit type where it exists; and a large
 * random sample is compared with x87 long double where that is the format. Both tables feed a
 * parameterised test through GetParam, and results are compared in sign and bits rather than by
 * numeric equality, so a zero of the wrong sign fails.
 */
#include "pace/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "pace/extended_reference.h"

namespace torvanel {
namespace {

using extended_reference::describe;
using extended_reference::Operation;
using extended_reference::sameValue;

// The smallest normalised significand, so value(kTop, e) is exactly 2^(e + 63). Extended's own
// constant for this bit is private.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
// The largest significand: value(kAllOnes, -64) is 1 - 2^-64, and rounding it up carries out of
// the word into the next binade.
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// significand * 2^exponent: 1 is {kTop, -63}.
Extended value(std::uint64_t significand, std::int32_t exponent) {
  return Extended::fromParts(false, exponent, significand);
}
Extended negativeValue(std::uint64_t significand, std::int32_t exponent) {
  // The significand is a magnitude and the sign travels separately; a zero significand would give
  // -0, not +0.
  return Extended::fromParts(true, exponent, significand);
}

// Const rather than constexpr because fromParts is not a constexpr function.
const Extended kOne = value(kTop, -63);

// One row of the table: a op b must give expected, including the sign of a zero.
struct OperationCase {
  const char* name;
  Extended a;
  Operation operation;
  Extended b;
  Extended expected;
};

class ExtendedOperation : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ExtendedOperation, RoundsOnceToNearestEven) {
  const OperationCase& c = GetParam();
  const Extended result = extended_reference::apply(c.operation, c.a, c.b);
  // sameValue ignores the exponent of a zero but not its sign, which is what tells the -0 rows
  // from the +0 rows.
  EXPECT_TRUE(sameValue(result, c.expected))
      << describe(result) << " instead of " << describe(c.expected);
}

// Two rows traced. BorrowJustBelowAPowerOfTwo: 2^-64 lies 64 places below 1, so it is all in the
// low word; the borrow leaves 2^63 - 1 above a low word of 2^63, and shifting one place gives all
// ones with nothing left to round. ThirdRoundsUp: the significand of 1 is smaller than that of 3,
// so the dividend is 2^127 and the quotient 2^65 / 3 ends in ...AA with two thirds over, which
// rounds to ...AB.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedOperation,
    ::testing::Values(
        // 1 + 2^-64 lies halfway between 1 and its successor: even wins.
        OperationCase{"TieGoesDownToEven", kOne, Operation::Add, value(kTop, -127), kOne},
        OperationCase{"TieGoesUpToEven", value(kTop + 1, -63), Operation::Add, value(kTop, -127),
                      value(kTop + 2, -63)},
        // The same sum a hair below the tie: 2^-64 - 2^-128 comes in partly
        // below the low word.
        OperationCase{"JustBelowTieStays", value(kTop + 1, -63), Operation::Add,
                      value(kAllOnes, -128), value(kTop + 1, -63)},
        OperationCase{"FarBelowOnlySticks", kOne, Operation::Add, value(kAllOnes, -200), kOne},
        // 1 - 2^-65 ties between 1 - 2^-64 (odd) and 1: a carry into a new binade.
        OperationCase{"CarryIntoNewBinade", value(kAllOnes, -64), Operation::Add, value(kTop, -128),
                      kOne},
        OperationCase{"CarryOfTwoLargeSignificands", value(kAllOnes, 0), Operation::Add,
                      value(kAllOnes, 0), value(kAllOnes, 1)},
        OperationCase{"CancellationIsExact", value(kTop + 1, -63), Operation::Subtract, kOne,
                      value(kTop, -126)},
        OperationCase{"BorrowFromFarBelowRoundsBackUp", kOne, Operation::Subtract,
                      value(kTop, -163), kOne},
        OperationCase{"BorrowJustBelowAPowerOfTwo", kOne, Operation::Subtract, value(kTop, -127),
                      value(kAllOnes, -64)},
        // 1 - 2^-65 ties between 1 - 2^-64 (odd) and 1 (even).
        OperationCase{"BorrowTieGoesBackUp", kOne, Operation::Subtract, value(kTop, -128), kOne},
        OperationCase{"EqualValuesCancelToPlusZero", negativeValue(kTop + 5, 3),
                      Operation::Subtract, negativeValue(kTop + 5, 3), Extended{}},
        OperationCase{"NegativeZerosAddToNegativeZero", Extended(-0.0f), Operation::Add,
                      Extended(-0.0f), Extended(-0.0f)},
        OperationCase{"ZerosOfBothSignsAddToPlusZero", Extended(-0.0f), Operation::Add,
                      Extended(0.0f), Extended(0.0f)},
        OperationCase{"ZeroTimesNegativeIsNegativeZero", Extended(0.0f), Operation::Multiply,
                      Extended(-5.0f), Extended(-0.0f)},
        OperationCase{"NegativeZeroDividedStaysZero", Extended(-0.0f), Operation::Divide,
                      Extended(5.0f), Extended(-0.0f)},
        // (2^64 - 1)^2 = 2^128 - 2^65 + 1: the last 1 is below half a unit.
        OperationCase{"ProductRoundsOnce", value(kAllOnes, 0), Operation::Multiply,
                      value(kAllOnes, 0), value(kAllOnes - 1, 64)},
        // (2^24 - 1)^2 needs all of 48 bits.
        OperationCase{"ProductOfFloatsIsExact", Extended(0x1.fffffep-1f), Operation::Multiply,
                      Extended(0x1.fffffep-1f), value(0xFFFFFE000001u << 16, -64)},
        OperationCase{"ThirdRoundsUp", kOne, Operation::Divide, Extended(3.0f),
                      value(0xAAAAAAAAAAAAAAAB, -65)},
        OperationCase{"TwoThirdsRoundsUp", Extended(2.0f), Operation::Divide, Extended(-3.0f),
                      negativeValue(0xAAAAAAAAAAAAAAAB, -64)},
        OperationCase{"ExactQuotient", Extended(-7.0f), Operation::Divide, Extended(-0.25f),
                      Extended(28.0f)}),
    [](const ::testing::TestParamInfo<OperationCase>& info) {
      // GoogleTest requires these names to be unique within the suite and made of letters, digits
      // and underscores.
      return std::string(info.param.name);
    });

struct StoreCase {
  const char* name;
  Extended x;
  float expected;
};

class ExtendedStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(ExtendedStore, RoundsOnceToAFloat) {
  const StoreCase& c = GetParam();
  // Compared as bits because 0.0f == -0.0f would let a lost sign pass.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(c.x.toFloat()), std::bit_cast<std::uint32_t>(c.expected))
      << describe(c.x) << " stored as " << c.x.toFloat();
}

constexpr float kDenormMin = std::numeric_limits<float>::denorm_min();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A normal store drops 40 bits, so kTop >> 24, which is 2^39, is exactly half a unit. At the
// overflow edge the kept bits 0xFFFFFF are odd, so the tie goes up to 2^24 and the exponent field
// becomes 255, an infinity. With exponent -190 the leading bit is 2^-127 and 41 bits are dropped:
// 0x7FFFFF and a half rounds to 0x800000, the bits of the smallest normal. At -213 all 64 bits are
// dropped, and the tie goes to the even zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedStore,
    ::testing::Values(
        StoreCase{"TieGoesDownToEven", value(kTop | (kTop >> 24), -63), 1.0f},
        StoreCase{"TieGoesUpToEven", value(kTop | (3 * (kTop >> 24)), -63), 1.0f + 0x1p-22f},
        StoreCase{"AboveTieGoesUp", value(kTop | (kTop >> 24) | 1, -63), 1.0f + 0x1p-23f},
        StoreCase{"NegativeKeepsItsSign", negativeValue(kTop, -64), -0.5f},
        StoreCase{"LargestFloat", value(0xFFFFFF7FFFFFFFFF, 64), std::numeric_limits<float>::max()},
        StoreCase{"OverflowEdgeTiesToInfinity", value(0xFFFFFF8000000000, 64), kInfinity},
        StoreCase{"FarBeyondIsInfinity", negativeValue(kTop, 400), -kInfinity},
        StoreCase{"DenormalCarriesIntoSmallestNormal", value(0xFFFFFF0000000000, -190),
                  std::numeric_limits<float>::min()},
        StoreCase{"SmallestDenormal", value(kTop, -212), kDenormMin},
        StoreCase{"HalfTheSmallestDenormalTiesToZero", value(kTop, -213), 0.0f},
        StoreCase{"JustAboveHalfTheSmallestDenormal", value(kTop + 1, -213), kDenormMin},
        StoreCase{"DenormalTieGoesUpToEven", value(3 * (kTop >> 1), -212), 2 * kDenormMin},
        StoreCase{"FarBelowIsNegativeZero", negativeValue(kTop, -400), -0.0f}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(Extended, FloatsEnterExactly) {
  for (const float f : {kDenormMin, std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(), -45.4f, 0x1.fffffep-127f, 0.0f, -0.0f}) {
    const Extended x(f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(x.toFloat()), std::bit_cast<std::uint32_t>(f)) << f;
    EXPECT_TRUE(x.isZero() || (x.significand() & kTop) != 0) << f;
  }
  // Pins the constructor without relying on toFloat: the fraction 1 is shifted up 63 places, so
  // the exponent is -149 - 63 = -212.
  EXPECT_TRUE(sameValue(Extended(kDenormMin), value(kTop, -212)));
}

#if defined(__SIZEOF_INT128__)
// The __extension__ keeps pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 Wide;

// The double-word steps the 32-bit targets use, against the compiler's own
// 128-bit arithmetic: the corners of the words, then a random sample.
TEST(Extended, PortableWordStepsAgreeWithWideIntegers) {
  std::mt19937_64 random(20261224);
  // A failed ASSERT returns from this lambda only, so the loops below carry on with the next
  // operands.
  auto check = [](std::uint64_t a, std::uint64_t b, std::uint64_t high) {
    const Wide product = static_cast<Wide>(a) * b;
    const WordPair words = multiplyWordsPortable(a, b);
    ASSERT_EQ(words.high, static_cast<std::uint64_t>(product >> 64)) << a << " * " << b;
    ASSERT_EQ(words.low, static_cast<std::uint64_t>(product));
    // The division needs a divisor with its top bit set and high below it, so both are forced
    // here: b = 0 gives the divisor 2^63, and high = 2^64 - 1 is then reduced to 2^63 - 1.
    const std::uint64_t divisor = b | kTop;
    high %= divisor;
    const Wide dividend = (static_cast<Wide>(high) << 64) | a;
    const WordPair division = divideWordsPortable({high, a}, divisor);
    ASSERT_EQ(division.high, static_cast<std::uint64_t>(dividend / divisor))
        << high << ":" << a << " / " << divisor;
    ASSERT_EQ(division.low, static_cast<std::uint64_t>(dividend % divisor));
  };
  const std::uint64_t corners[] = {0,    1,        0xFFFFFFFF,   std::uint64_t{1} << 32,
                                   kTop, kTop + 1, kAllOnes - 1, kAllOnes};
  for (const std::uint64_t a : corners) {
    for (const std::uint64_t b : corners) {
      for (const std::uint64_t high : corners) check(a, b, high);
      // The largest high word the divisor allows, which the reduction leaves alone. The quotient
      // is then 2^64 - 2 or 2^64 - 1, the top of its range.
      check(a, b, (b | kTop) - 1);
    }
  }
  // The shift gives b varied lengths, so short factors and divisors with a run of zeros below the
  // top bit occur too.
  for (int i = 0; i < 200000; ++i) check(random(), random() >> (random() % 64), random());
}
#endif

// The proof of the working precision on a machine that has the same format
// in hardware: every operation on a large sample of operand pairs aimed at
// ties, carries, cancellation, quotients near a tie and the float edges, and
// the store of every result, bit for bit the same as the x87's.
TEST(Extended, AgreesWithTheX87OnHardOperandPairs) {
  // Skipping returns from the test, so elsewhere the tables above are what checks the rounding.
  if (!extended_reference::kHasX87Reference)
    GTEST_SKIP() << "long double is not the x87 format here";
  std::mt19937_64 random(1962);
  constexpr int kPairs = 1 << 20;
  int compared = 0;
  for (int i = 0; i < kPairs; ++i) {
    // The compiler chooses the order in which the four arguments draw, so a pair number from a
    // failure identifies the same operands only in the same build.
    const extended_reference::OperandPair pair =
        extended_reference::hardPair(random(), random(), random(), random());
    // Division needs no guard because hardPair never returns a zero b. mismatch also compares each
    // result's store to a float.
    for (const Operation operation : extended_reference::kOperations) {
      const std::string difference = extended_reference::mismatch(operation, pair.a, pair.b);
      ASSERT_EQ(difference, "") << "pair " << i;
    }
    ++compared;
  }
  // Stores get their own sample, with the dropped bits often set to a tie or one step beside it.
  // The leading bits lie between 2^-151 and 2^128, so toLongDouble is exact and the cast is the
  // only rounding on the x87 side.
  for (int i = 0; i < kPairs; ++i) {
    const Extended x = extended_reference::hardStore(random(), random());
    const auto x87 = static_cast<float>(extended_reference::toLongDouble(x));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.toFloat()), std::bit_cast<std::uint32_t>(x87))
        << describe(x);
  }
  std::printf("compared with long double: %d operand pairs for each of + - * /, %d stores\n",
              compared, kPairs);
}

}  // namespace
}  // namespace torvanel
