// Double-word (128-bit) products of 64-bit words, for the arithmetic of the
// figures and of their texts. With unsigned __int128 (every 64-bit target)
// a product is a single instruction; the 32-bit targets use the portable
// form, which the tests also check on a 64-bit machine.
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
