#include "console/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace torvanel {

namespace {

// Below the C library's threshold for blocks of their own, so that the freed
// block is at once room for the next small allocations.
constexpr std::size_t kReserveSize = 64 * 1024;

void* reserve = nullptr;

// Called by `new` when an allocation fails. Gives the reserve back and
// throws; a later failure throws at once, as `new` does without a handler.
void onAllocationFailure() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool setAsideMemoryReserve() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
  if (reserve == nullptr) return false;
  std::set_new_handler(onAllocationFailure);
  return true;
}

}  // namespace torvanel
