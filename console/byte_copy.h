// Copies of the short pieces that make up the stream: prompts, entries, a
// run of blanks. Their lengths are known only when they are written, and a
// library call for each of a few bytes costs more than the copy itself.
#pragma once

#include <cstddef>
#include <cstring>

namespace torvanel {

// A long copy, kept out of line: it is rare, and the library does it best.
[[gnu::noinline]] inline void copyLongBytes(char* to, const char* from, std::size_t count) {
  std::memcpy(to, from, count);
}

// The longest copy that copyShortBytes makes.
inline constexpr std::size_t kShortCopyMax = 64;

// Copies `count` bytes, at most kShortCopyMax, from `from` to `to` (which do
// not overlap), as two overlapping pieces of a fixed width each. The widths
// are tried from the smallest up: most pieces whose length is known only
// here are typed entries of one to five characters.
inline void copyShortBytes(char* to, const char* from, std::size_t count) {
  if (count < 4) {
    if (count > 0) {
      to[0] = from[0];
      to[count / 2] = from[count / 2];
      to[count - 1] = from[count - 1];
    }
  } else if (count < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count < 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else {
    std::memcpy(to, from, 32);
    std::memcpy(to + count - 32, from + count - 32, 32);
  }
}

// Copies `count` bytes from `from` to `to` (which do not overlap): a short
// copy as above, a longer one by the library.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count <= kShortCopyMax) {
    copyShortBytes(to, from, count);
  } else {
    copyLongBytes(to, from, count);
  }
}

}  // namespace torvanel
