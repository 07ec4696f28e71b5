// Any bytes made into two numbers in the working precision: each of + - * /
// and the store of each result to a float must give the same bits as the
// x87 extended long double of the machine the fuzzer runs on (an x86).
//
// Input: the first byte chooses how the rest is read: as two numbers written
// out bit for bit (sign, exponent, significand), or as the four random words
// from which the unit test aims its operand pairs at ties, carries,
// cancellation, quotients near a tie and the float edges.
#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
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

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvanel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ByteReader bytes(data, size);
  if (bytes.word(1) < 128) {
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
