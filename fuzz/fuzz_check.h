// What a fuzz target does when the code under test breaks a promise: name
// the promise and the input, then abort, so that libFuzzer keeps the input
// as a crash artifact.
#pragma once

#include <cstddef>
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

}  // namespace torvanel::fuzzing
