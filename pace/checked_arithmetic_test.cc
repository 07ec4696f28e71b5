#include "pace/checked_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::endingOf;

constexpr FailureSite kSite{0x1234, 0x5678};
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// significand * 2^exponent, the significand written with its top bit at 63.
Extended value(bool negative, std::int32_t exponent, std::uint64_t significand) {
  return Extended::fromParts(negative, exponent, significand);
}

TEST(CheckedArithmetic, StoreRoundsOnceToTheNearestFloat) {
  // 1 + 2^-24 + 2^-60 lies just above the tie between 1 and 1 + 2^-23: one
  // rounding from the working precision goes up; rounding through a double
  // first would tie and go down to 1.
  const Extended justAboveTie = value(false, -63, 0x8000008000000008u);
  EXPECT_EQ(storeFigure(justAboveTie, kSite), 1.0f + 0x1p-23f);
  EXPECT_EQ(storeFigure(Extended(-0.5f), kSite), -0.5f);
}

TEST(CheckedArithmetic, StoreBeyondTheLargestFloatIsOverflow) {
  const float largest = std::numeric_limits<float>::max();
  EXPECT_EQ(storeFigure(Extended(largest), kSite), largest);
  // Below half a unit above the largest float it still rounds down to it.
  EXPECT_EQ(storeFigure(value(false, 64, 0xFFFFFF7FFFFFFFFFu), kSite), largest);
  const Extended beyond[] = {
      value(false, 64, 0xFFFFFF8000000000u),  // 2^128 - 2^103: the tie goes up
      value(true, 64, 0xFFFFFF8000000000u),
      Extended(largest) * Extended(2.0f),
      Extended(std::numeric_limits<float>::infinity()),
  };
  for (const Extended x : beyond) {
    const auto ending = endingOf([&] { storeFigure(x, kSite); });
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->code, RunErrorCode::Overflow);
    EXPECT_EQ(ending->site.offset, kSite.offset);
  }
}

TEST(CheckedArithmetic, TinyResultsBecomeDenormalsOrZeroSilently) {
  EXPECT_EQ(storeFigure(value(false, -212, kTop), kSite),  // 2^-149
            std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(storeFigure(value(false, -214, kTop), kSite), 0.0f);  // 2^-151
}

TEST(CheckedArithmetic, DivisionByZero) {
  struct Case {
    float dividend;
    float divisor;
    RunErrorCode code;
  };
  for (const Case c : {Case{1, 0, RunErrorCode::DivisionByZero}, Case{-1, -0.0f, RunErrorCode::DivisionByZero},
                       Case{0, 0, RunErrorCode::Overflow}, Case{-0.0f, 0, RunErrorCode::Overflow}}) {
    const auto ending = endingOf([&] { checkedDivide(c.dividend, c.divisor, kSite); });
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->code, c.code);
  }
  EXPECT_EQ(checkedDivide(1.0f, 4.0f, kSite).toFloat(), 0.25f);
}

}  // namespace
}  // namespace torvanel
