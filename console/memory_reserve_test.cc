#include "console/memory_reserve.h"

#include <gtest/gtest.h>

#include <new>

namespace torvanel {
namespace {

// The handler that `new` calls on a failed allocation must throw: one that
// returns makes `new` try again, for ever once the reserve is gone. After
// the first failure the handler is gone too, so a later failure throws at
// once instead of finding no reserve to give.
TEST(MemoryReserve, FirstFailureGivesTheReserveBackAndThrowsLaterOnesThrowAtOnce) {
  ASSERT_TRUE(setAsideMemoryReserve());
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_THROW(handler(), std::bad_alloc);
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
}  // namespace torvanel
