// What the C++ library of Debian's emscripten (LLVM's libc++ 13) lacks of
// C++20 and the program uses, given here for the web build only, which
// includes this header into every file. Nothing here changes what the
// standard says the names do.
#pragma once

#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {

// The object representation of `from` read as a `To`; the compiler's own
// builtin, which is what the library's later versions call too.
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
