#include "console/byte_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace torvanel {
namespace {

// Every length through each width of the overlapping copies and past the
// library's: exactly `count` bytes land, none before or after them.
TEST(ByteCopy, CopiesExactlyTheBytesOfEveryLength) {
  std::string source(130, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
  for (std::size_t count = 0; count <= source.size(); ++count) {
    SCOPED_TRACE(count);
    std::string target(source.size() + 2, '.');
    copyBytes(target.data() + 1, source.data(), count);
    EXPECT_EQ(target, "." + source.substr(0, count) + std::string(source.size() + 1 - count, '.'));
  }
}

}  // namespace
}  // namespace torvanel
