// Double-word (128-bit) products of 64-bit words, for the arithmetic of the
// figures and of their texts: with unsigned __int128 where the target has it
// (every 64-bit target), else in a portable form of 32-bit halves, which
// the tests also check on a 64-bit machine.
#pragma once

#include <cstdint>

namespace torvanel {

struct WordPair {
  std::uint64_t high;
  std::uint64_t low;
};

// The full 128-bit product, from 32-bit halves.
WordPair multiplyWordsPortable(std::uint64_t a, std::uint64_t b);

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 DoubleWord;
inline WordPair multiplyWords(std::uint64_t a, std::uint64_t b) {
  const DoubleWord product = static_cast<DoubleWord>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}
#else
inline WordPair multiplyWords(std::uint64_t a, std::uint64_t b) {
  return multiplyWordsPortable(a, b);
}
#endif

}  // namespace torvanel
