#include "pace/checked_arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>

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

// ---------------------------------------------------------------------------
// The shortcuts of the float assignments (the float operation itself, or a
// double for a product and one more operation) against the working precision
// alone, on operands aimed at the places where they could round apart: sums,
// products with a sum and quotients whose exact result lies at or next to a
// halfway point between two floats, the float overflow edge and results of a
// denormal's size.

struct Outcome {
  std::uint32_t bits = 0;
  std::optional<RunErrorCode> failure;
};

template <typename Store>
Outcome outcomeOf(Store store) {
  Outcome outcome;
  const auto ending = endingOf([&] { outcome.bits = std::bit_cast<std::uint32_t>(store()); });
  if (ending) outcome.failure = ending->code;
  return outcome;
}

class HardFloats {
 public:
  float any() {
    switch (random_() % 6) {
      case 0: return scaled(static_cast<int>(random_() % 278) - 150);  // the whole float range
      case 1: return std::numeric_limits<float>::max() * sign() * (1 - fraction() * 0x1p-20f);
      case 2: return std::numeric_limits<float>::denorm_min() * static_cast<float>(random_() % 64) * sign();
      case 3: return static_cast<float>(random_() % 2000) / 10 - 100;  // racing figures
      default: return scaled(static_cast<int>(random_() % 40) - 20);
    }
  }
  // Half a unit of `x`'s last place (or a neighbour of it) a few places down:
  // x + it lies at or next to a halfway point.
  float halfUnitOf(float x) {
    int exponent = 0;
    std::frexp(x, &exponent);
    const float nudge = 1 + static_cast<float>(static_cast<int>(random_() % 5) - 2) * 0x1p-23f;
    return std::ldexp(nudge, exponent - 25 - static_cast<int>(random_() % 8)) * sign();
  }
  // A float next to the halfway point between x and its successor.
  float nearHalfway(float x) { return x + halfUnitOf(x); }
  bool coin() { return (random_() & 1) != 0; }

 private:
  float fraction() { return static_cast<float>(random_() % 0x1000000) * 0x1p-24f; }
  float sign() { return coin() ? -1.0f : 1.0f; }
  float scaled(int exponent) { return std::ldexp(1 + fraction(), exponent) * sign(); }
  std::mt19937 random_{1987};
};

TEST(CheckedArithmetic, ShortcutsStoreTheWorkingPrecisionsFloat) {
  HardFloats hard;
  int compared = 0;
  auto expectSame = [&](const Outcome& shortcut, const Outcome& working, const char* operation,
                        float a, float b, float c) {
    ++compared;
    if (shortcut.bits == working.bits && shortcut.failure == working.failure) return true;
    ADD_FAILURE() << operation << " of " << std::hexfloat << a << ", " << b << ", " << c << ": "
                  << shortcut.bits << " instead of " << working.bits;
    return false;
  };
  for (int i = 0; i < 400000; ++i) {
    const float a = hard.any();
    const float b = hard.coin() ? hard.any() : hard.halfUnitOf(a);
    const float c = hard.coin() ? hard.any() : hard.halfUnitOf(a * b);
    // A dividend whose quotient by b lies next to a halfway point.
    const float dividend = hard.coin() ? a : hard.nearHalfway(a) * b;
    const bool same =
        expectSame(outcomeOf([&] { return storeSum(a, b, kSite); }),
                   outcomeOf([&] { return storeFigure(Extended(a) + Extended(b), kSite); }), "+",
                   a, b, 0) &&
        expectSame(outcomeOf([&] { return storeDifference(a, b, kSite); }),
                   outcomeOf([&] { return storeFigure(Extended(a) - Extended(b), kSite); }), "-",
                   a, b, 0) &&
        expectSame(outcomeOf([&] { return storeProduct(a, b, kSite); }),
                   outcomeOf([&] { return storeFigure(Extended(a) * Extended(b), kSite); }), "*",
                   a, b, 0) &&
        expectSame(outcomeOf([&] { return storeProductSum(a, b, c, kSite); }),
                   outcomeOf([&] {
                     return storeFigure(Extended(a) * Extended(b) + Extended(c), kSite);
                   }),
                   "a*b+c", a, b, c) &&
        expectSame(outcomeOf([&] { return storeQuotient(dividend, b, kSite, kSite); }),
                   outcomeOf([&] {
                     return storeFigure(checkedDivide(dividend, b, kSite), kSite);
                   }),
                   "/", dividend, b, 0) &&
        expectSame(outcomeOf([&] { return storeProductQuotient(a, b, c, kSite, kSite); }),
                   outcomeOf([&] {
                     return storeFigure(checkedDivide(Extended(a) * Extended(b), c, kSite), kSite);
                   }),
                   "a*b/c", a, b, c);
    if (!same) break;
  }
  std::printf("shortcuts against the working precision: %d stores\n", compared);
}

}  // namespace
}  // namespace torvanel
