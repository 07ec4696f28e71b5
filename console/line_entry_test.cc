#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/redirected_keys.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::StringByteSource;
using testing::StringSink;

// A redirected input that also lets the reader look at what it holds, at
// most `window` bytes at a time, as a file read in blocks does.
class BufferedStringSource : public ByteSource {
 public:
  BufferedStringSource(std::string bytes, std::size_t window)
      : bytes_(std::move(bytes)), window_(window) {}
  int readByte() override {
    if (next_ == bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  bool byteWaiting() override { return true; }
  std::string_view buffered() override {
    return std::string_view(bytes_).substr(next_, std::min(window_, bytes_.size() - next_));
  }
  void skipBuffered(std::size_t count) override {
    ASSERT_LE(count, buffered().size());
    next_ += count;
  }

 private:
  std::string bytes_;
  std::size_t window_;
  std::size_t next_ = 0;
};

// Every line an input gives, what the stream shows of them, and the ending.
struct Reading {
  std::vector<std::string> lines;
  std::string stream;
  EndingKind kind = EndingKind::Normal;
  RunErrorCode code{};

  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading readAll(ByteSource& source) {
  StringSink sink;
  Console console(&sink, nullptr);
  RedirectedKeys keys(source);
  Reading reading;
  const auto ending = testing::endingOf([&] {
    for (;;) {
      reading.lines.push_back(editLine(console, keys));
      console.lineEnd();
    }
  });
  console.flush();
  reading.stream = sink.bytes();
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
      {"the break byte", "12\n3\x03" "4\n"},
      {"a line of exactly 255", limitLine + "\n9\n"},
      {"a line of 256", limitLine + "8\n9\n"},
      {"a line past the limit", longLine + "\n9\n"},
      {"no line end at the end", "1\n2"},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringByteSource keyByKey(c.input);
    const Reading expected = readAll(keyByKey);
    ASSERT_EQ(expected.kind == EndingKind::Break, c.input.find('\x03') != std::string::npos);
    for (std::size_t window : {std::size_t{1}, std::size_t{5}, std::size_t{64}, c.input.size()}) {
      SCOPED_TRACE(window);
      BufferedStringSource whole(c.input, window);
      EXPECT_EQ(readAll(whole), expected);
    }
  }
}

}  // namespace
}  // namespace torvanel
