// What a fuzz target does when the code under test breaks a promise: name
// the promise and the input, then abort, so that libFuzzer keeps the input
// as a crash artifact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace torvanel::fuzzing {

// The bytes as C string escapes, so that a report shows NULs and controls.
inline void printEscaped(std::string_view bytes) {
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127 && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", code);
    }
  }
}

[[noreturn]] inline void fail(const char* promise, std::string_view input) {
  std::fprintf(stderr, "\nbroken: %s\ninput: \"", promise);
  printEscaped(input);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

inline void check(bool kept, const char* promise, std::string_view input) {
  if (!kept) fail(promise, input);
}

// An item reader's input: the first byte chooses where in the line the item
// starts (at 0 for half the inputs, so that whole lines are common), the
// rest is the line. `checkItem(line, position, input)` holds the promises.
template <typename CheckItem>
void fuzzItemAt(const std::uint8_t* data, std::size_t size, CheckItem checkItem) {
  if (size == 0) return;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view line = input.substr(1);
  const std::size_t position = data[0] < 128 ? 0 : data[0] % (line.size() + 1);
  checkItem(line, position, input);
}

}  // namespace torvanel::fuzzing
