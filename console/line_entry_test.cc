#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "console/redirected_keys.h"
#include "tests/group_limit_cases.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::BufferedStringSource;
using testing::StringByteSource;
using testing::StringSink;

// Every line an input gives, what the stream (or the screen, when the entry
// is shown there) holds at the end, and the ending.
struct Reading {
  std::vector<std::string> lines;
  std::string stream;
  EndingKind kind = EndingKind::Normal;
  RunErrorCode code{};

  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading readAll(ByteSource& source, bool onScreen = false) {
  StringSink sink;
  Console console(onScreen ? ConsoleDevices{} : ConsoleDevices::stream(sink));
  RedirectedKeys keys(source);
  Reading reading;
  std::string edited;
  const auto ending = testing::endingOf([&] {
    for (;;) {
      reading.lines.emplace_back(editLine(console, keys, "Distance   ", edited));
    }
  });
  console.flush();
  reading.stream = sink.bytes();
  for (int row = 1; onScreen && row <= console.screen().rows(); ++row) {
    reading.stream += console.screen().rowText(row) + "\n";
  }
  if (ending) {
    reading.kind = ending->kind;
    reading.code = ending->code;
  }
  return reading;
}

TEST(LineEntry, ALineTakenWholeReadsAsItsKeysOneByOne) {
  const std::string longLine(300, '7');
  const std::string limitLine(255, '8');
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"LF lines", "6\n45.4\n\n111.2\n"},
      {"CR LF lines", "6\r\n45.4\r\n\r\n111.2\r\n"},
      {"CR lines", "6\r45.4\r\r111.2\r"},
      {"LF CR is two line ends", "1\n\r2\n"},
      {"CR CR LF is two line ends", "1\r\r\n2\r\n"},
      {"editing bytes", "12\b3\n4\x1b" "5\n\t6\n"},
      {"NUL, DEL and high codes", std::string("a\0b\x7f\xfe\xff\n", 7)},
      {"control bytes that are their own characters", "1\x01" "2\x04\n\x01\n"},
      {"the break byte", "12\n3\x03" "4\n"},
      {"a line of exactly 255", limitLine + "\n9\n"},
      {"a line of 256", limitLine + "8\n9\n"},
      {"a line past the limit", longLine + "\n9\n"},
      {"no line end at the end", "1\n2"},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringByteSource keyByKey(c.input, testing::Feed::ByteByByte);
    const Reading expected = readAll(keyByKey);
    ASSERT_EQ(expected.kind == EndingKind::Break, c.input.find('\x03') != std::string::npos);
    for (std::size_t window : {std::size_t{1}, std::size_t{5}, std::size_t{64}, c.input.size()}) {
      SCOPED_TRACE(window);
      BufferedStringSource whole(c.input, window);
      EXPECT_EQ(readAll(whole), expected);
    }
  }
}

// A redirected input's group of characters closes only when it holds 16, at
// a byte that is not a character, or at the end: never because the next
// byte has not come yet. So a trickle reads exactly as the file does.
struct ArrivalCase {
  const char* name;
  std::string input;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class LineEntryArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(LineEntryArrival, ATrickleReadsAsTheFileDoes) {
  const std::string& input = GetParam().input;
  for (const bool onScreen : {false, true}) {
    SCOPED_TRACE(onScreen ? "entry shown on the screen" : "both streams redirected");
    StringByteSource file(input);
    const Reading fromFile = readAll(file, onScreen);
    StringByteSource trickle(input, testing::Feed::Trickle);
    EXPECT_EQ(readAll(trickle, onScreen), fromFile);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LineEntryArrival,
    ::testing::Values(
        ArrivalCase{"short_lines", "6\n45.4\n111.2\n"},
        ArrivalCase{"a_line_of_300", std::string(300, '7') + "\n"},
        ArrivalCase{"groups_broken_by_editing_bytes",
                    std::string(250, '1') + "\b\b" + std::string(20, '2') + "\n"},
        // Home, then Ins: 160 characters inserted before 100.
        ArrivalCase{"insert_mode", std::string(100, 'a') + "\x0b" "\x12" + std::string(160, 'b') + "\n"},
        ArrivalCase{"a_line_cut_off_by_the_end", std::string(20, '5')}),
    [](const ::testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

// A redirected line's groups are the same however its bytes come: taken
// whole from a file's block, byte by byte or as a trickle, shown on the screen or not, the line keeps the
// groups that fit, and the line after it is read as it is.
class LineEntryGroupLimit : public ::testing::TestWithParam<testing::GroupLimitCase> {};

TEST_P(LineEntryGroupLimit, KeepsTheGroupsThatFitHoweverTheBytesCome) {
  const testing::GroupLimitCase& c = GetParam();
  for (const bool onScreen : {false, true}) {
    for (const auto& [feed, how] : {std::pair{testing::Feed::InBlocks, "from a file's block"},
                                    std::pair{testing::Feed::ByteByByte, "byte by byte"},
                                    std::pair{testing::Feed::Trickle, "as a trickle"}}) {
      SCOPED_TRACE(std::string(onScreen ? "on the screen, " : "streamed, ") + how);
      StringByteSource source(c.typed + "\n9\n", feed);
      const Reading reading = readAll(source, onScreen);
      ASSERT_EQ(reading.lines.size(), 2u);
      EXPECT_EQ(reading.lines[0], c.kept);
      EXPECT_EQ(reading.lines[1], "9");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, LineEntryGroupLimit, ::testing::ValuesIn(testing::groupLimitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvanel
