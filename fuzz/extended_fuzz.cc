// Any bytes made into two numbers in the working precision: each of + - * /
// and the store of each result to a float must give the same bits as the
// x87 extended long double of the machine the fuzzer runs on (an x86).
//
// The stored assignments of the figures, which take a shortcut (the float
// operation itself, or a double) where it gives the same float, must store what the x87 stores for the same float
// operands, and fail with "Overflow" or "Division by zero" where it would
// give an infinity or divide by zero.
//
// Input: the first byte chooses how the rest is read: as two numbers written
// out bit for bit (sign, exponent, significand), as the four random words
// from which the unit test aims its operand pairs at ties, carries,
// cancellation, quotients near a tie and the float edges, or as three
// floats for the stored assignments.
#include <cstddef>
#include <cstdint>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "common/run_error.h"
#include "pace/checked_arithmetic.h"
#include "pace/extended.h"
#include "pace/extended_reference.h"

namespace torvanel {
namespace {

static_assert(extended_reference::kHasX87Reference,
              "the fuzz target compares with the x87 extended long double");

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t word(std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      value = (value << 8) | (next_ < size_ ? data_[next_] : 0);
      ++next_;
    }
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// Exponents within 2^-400..2^400: every result stays inside the x87 range.
Extended numberFrom(ByteReader& bytes) {
  const std::uint64_t head = bytes.word(2);
  const auto exponent = static_cast<std::int32_t>(head % 801) - 400 - 63;
  return Extended::fromParts((head & 0x8000) != 0, exponent, bytes.word(8));
}

void checkPair(const Extended& a, const Extended& b, std::string_view input) {
  for (const auto operation : extended_reference::kOperations) {
    if (operation == extended_reference::Operation::Divide && b.isZero()) continue;
    const std::string difference = extended_reference::mismatch(operation, a, b);
    if (!difference.empty()) {
      std::fprintf(stderr, "\n%s\n", difference.c_str());
      fuzzing::fail("the same bits as the x87", input);
    }
  }
}

// What the x87 stores for an exact-enough result: the float, or the failure
// (0 for Overflow, 1 for Division by zero, as bits no float store gives).
struct Stored {
  std::uint32_t bits;
  bool failed;
};

Stored x87Store(long double x) {
  const auto stored = static_cast<float>(x);
  if (std::isinf(stored)) return {static_cast<std::uint32_t>(RunErrorCode::Overflow), true};
  return {std::bit_cast<std::uint32_t>(stored), false};
}

template <typename Assignment>
Stored ourStore(Assignment assignment) {
  try {
    return {std::bit_cast<std::uint32_t>(assignment()), false};
  } catch (const ProgramEnding& ending) {
    return {static_cast<std::uint32_t>(ending.code), true};
  }
}

void checkStores(float a, float b, float c, std::string_view input) {
  constexpr FailureSite kSite{0, 0};
  const long double la = a, lb = b, lc = c;
  auto same = [&](Stored ours, Stored x87, const char* what) {
    if (ours.bits == x87.bits && ours.failed == x87.failed) return;
    std::fprintf(stderr, "\n%s of %a, %a, %a\n", what, static_cast<double>(a), static_cast<double>(b),
                 static_cast<double>(c));
    fuzzing::fail("a stored assignment with the x87's bits", input);
  };
  same(ourStore([&] { return storeSum(a, b, kSite); }), x87Store(la + lb), "a + b");
  same(ourStore([&] { return storeDifference(a, b, kSite); }), x87Store(la - lb), "a - b");
  same(ourStore([&] { return storeProduct(a, b, kSite); }), x87Store(la * lb), "a * b");
  same(ourStore([&] { return storeProductSum(a, b, c, kSite); }), x87Store(la * lb + lc),
       "a * b + c");
  const Stored byZero{static_cast<std::uint32_t>(RunErrorCode::DivisionByZero), true};
  const Stored zeroByZero{static_cast<std::uint32_t>(RunErrorCode::Overflow), true};
  same(ourStore([&] { return storeQuotient(a, b, kSite, kSite); }),
       b != 0 ? x87Store(la / lb) : a != 0 ? byZero : zeroByZero, "a / b");
  same(ourStore([&] { return storeProductQuotient(a, b, c, kSite, kSite); }),
       c != 0 ? x87Store(la * lb / lc) : la * lb != 0 ? byZero : zeroByZero, "a * b / c");
}

float finiteFloat(std::uint64_t word) {
  auto bits = static_cast<std::uint32_t>(word);
  if ((bits & 0x7F800000u) == 0x7F800000u) bits &= 0xFF7FFFFFu;  // figures are finite
  return std::bit_cast<float>(bits);
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvanel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ByteReader bytes(data, size);
  const std::uint64_t mode = bytes.word(1);
  if (mode >= 192) {
    const float a = finiteFloat(bytes.word(4)), b = finiteFloat(bytes.word(4));
    checkStores(a, b, finiteFloat(bytes.word(4)), input);
  } else if (mode < 128) {
    const Extended a = numberFrom(bytes);
    const Extended b = numberFrom(bytes);
    checkPair(a, b, input);
  } else {
    const std::uint64_t w0 = bytes.word(8), w1 = bytes.word(8), w2 = bytes.word(8);
    const std::uint64_t w3 = bytes.word(8);
    const extended_reference::OperandPair pair = extended_reference::hardPair(w0, w1, w2, w3);
    checkPair(pair.a, pair.b, input);
    const Extended stored = extended_reference::hardStore(w0, w1);
    const float x87 = static_cast<float>(extended_reference::toLongDouble(stored));
    fuzzing::check(std::bit_cast<std::uint32_t>(stored.toFloat()) == std::bit_cast<std::uint32_t>(x87),
                   "a store with the same bits as the x87's", input);
  }
  return 0;
}
