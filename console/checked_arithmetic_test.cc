#include "console/checked_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::endingOf;

constexpr FailureSite kSite{0x1234, 0x5678};

TEST(CheckedArithmetic, StoreRoundsOnceToTheNearestFloat) {
  // 1 + 2^-24 + 2^-60 lies just above the tie between 1 and 1 + 2^-23: one
  // rounding from extended goes up; rounding through a double first would tie
  // and go down to 1.
  const Extended justAboveTie = 1.0L + 0x1p-24L + 0x1p-60L;
  EXPECT_EQ(storeFigure(justAboveTie, kSite), 1.0f + 0x1p-23f);
  EXPECT_EQ(storeFigure(-0.5L, kSite), -0.5f);
}

TEST(CheckedArithmetic, StoreBeyondTheLargestFloatIsOverflow) {
  const Extended largest = std::numeric_limits<float>::max();
  EXPECT_EQ(storeFigure(largest, kSite), std::numeric_limits<float>::max());
  // Below half a unit above the largest float it still rounds down to it.
  EXPECT_EQ(storeFigure(0x1.fffffefffffffffep127L, kSite), std::numeric_limits<float>::max());
  for (const Extended beyond : {0x1.ffffffp127L, -0x1.ffffffp127L, 1e39L, 1e4000L}) {
    const auto ending = endingOf([&] { storeFigure(beyond, kSite); });
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->code, RunErrorCode::Overflow);
    EXPECT_EQ(ending->site.offset, kSite.offset);
  }
}

TEST(CheckedArithmetic, TinyResultsBecomeDenormalsOrZeroSilently) {
  EXPECT_EQ(storeFigure(0x1p-149L, kSite), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(storeFigure(0x1p-151L, kSite), 0.0f);
}

TEST(CheckedArithmetic, DivisionByZero) {
  struct Case {
    Extended dividend;
    Extended divisor;
    RunErrorCode code;
  };
  for (const Case c : {Case{1, 0, RunErrorCode::DivisionByZero}, Case{-1, -0.0L, RunErrorCode::DivisionByZero},
                       Case{0, 0, RunErrorCode::Overflow}, Case{-0.0L, 0, RunErrorCode::Overflow}}) {
    const auto ending = endingOf([&] { checkedDivide(c.dividend, c.divisor, kSite); });
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->code, c.code);
  }
  EXPECT_EQ(checkedDivide(1, 4, kSite), 0.25L);
}

}  // namespace
}  // namespace torvanel
