/*
 * Feeds literal byte strings through RedirectedKeys and compares the whole list of keys read with
 * the expected one, so an extra or missing key fails as surely as a wrong one.
 */
#include "console/redirected_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::StringByteSource;
using enum KeyAction;

std::vector<Key> keysOf(std::string bytes) {
  StringByteSource source(std::move(bytes));
  RedirectedKeys keys(source);
  std::vector<Key> read;
  while (const auto key = keys.readKey()) read.push_back(*key);
  return read;
}

TEST(RedirectedKeys, EachLineEndStyleEndsALineOnce) {
  const Key enter = actionKey(Enter);
  const Key one = characterKey('1');
  const Key two = characterKey('2');
  // The final CR has no byte after it, yet its Enter is still expected before the input ends.
  EXPECT_EQ(keysOf("1\r2\r"), (std::vector<Key>{one, enter, two, enter}));
  EXPECT_EQ(keysOf("1\n2\n"), (std::vector<Key>{one, enter, two, enter}));
  EXPECT_EQ(keysOf("1\r\n2\r\n"), (std::vector<Key>{one, enter, two, enter}));
  // LF CR is two line ends, and so is CR CR LF.
  EXPECT_EQ(keysOf("1\n\r"), (std::vector<Key>{one, enter, enter}));
  EXPECT_EQ(keysOf("\r\r\n"), (std::vector<Key>{enter, enter}));
}

TEST(RedirectedKeys, BytesAreTheKeysOfTheirCodes) {
  // The explicit length keeps the NUL byte; built from the literal alone, the string would be
  // empty and give no byte to read.
  EXPECT_EQ(keysOf(std::string("\0", 1)), (std::vector<Key>{characterKey(254)}));
  EXPECT_EQ(keysOf("\x08\x1b\x03\t"),
            (std::vector<Key>{actionKey(Backspace), actionKey(EraseLine), actionKey(Break),
                              actionKey(Tab)}));
  EXPECT_EQ(keysOf("\x7f\xfe\xff\x01"),
            (std::vector<Key>{characterKey(127), characterKey(254), characterKey(255),
                              characterKey(1)}));
}

}  // namespace
}  // namespace torvanel
