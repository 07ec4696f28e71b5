#include "console/block_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

namespace torvanel {
namespace {

constexpr std::size_t kBlock = BlockByteSink::kBlockSize;

// `count` bytes that differ from their neighbours, so that a piece lost,
// doubled or out of order shows in the stream.
std::string bytesOf(std::size_t count, std::size_t seed) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((seed * 31 + i * 7) % 251);
  return bytes;
}

// A stream that takes at most `piece` bytes a call, and fails at its call
// number `failingCall` (counted from 1; 0: never).
class RecordingWriter final : public ByteWriter {
 public:
  explicit RecordingWriter(std::size_t piece = SIZE_MAX, int failingCall = 0)
      : piece_(piece), failingCall_(failingCall) {}
  std::string stream;                // every byte the stream took
  std::vector<std::size_t> calls;    // how much each call was offered
  std::vector<std::size_t> written;  // how much each call took

 private:
  std::size_t writeSome(std::string_view bytes) override {
    if (bytes.empty()) ADD_FAILURE() << "an empty write reached the stream";
    calls.push_back(bytes.size());
    if (static_cast<int>(calls.size()) == failingCall_) {
      written.push_back(0);
      return 0;
    }
    const std::size_t taken = std::min(bytes.size(), piece_);
    stream.append(bytes.substr(0, taken));
    written.push_back(taken);
    return taken;
  }

  std::size_t piece_;
  int failingCall_;
};

struct BlockCase {
  const char* name;
  std::vector<std::size_t> pieces;      // the lengths written, in order
  std::vector<std::size_t> streamWrites;  // what reaches the stream, a write each
};

void PrintTo(const BlockCase& row, std::ostream* out) { *out << row.name; }

class BlockByteSinkBlocks : public ::testing::TestWithParam<BlockCase> {};

// The pieces written and then the sink's end: every byte reaches the
// stream once, in order, in the writes the block rule gives.
TEST_P(BlockByteSinkBlocks, WritesTheStreamInBlocks) {
  RecordingWriter writer;
  std::string expected;
  {
    BlockByteSink sink(writer);
    for (std::size_t i = 0; i < GetParam().pieces.size(); ++i) {
      const std::string piece = bytesOf(GetParam().pieces[i], i);
      sink.write(piece);
      expected += piece;
    }
  }
  EXPECT_EQ(writer.written, GetParam().streamWrites);
  EXPECT_TRUE(writer.stream == expected) << "the stream's bytes are not the pieces in order";
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, BlockByteSinkBlocks,
    ::testing::Values(BlockCase{"NothingWrittenWritesNothing", {}, {}},
                      BlockCase{"EmptyPiecesWriteNothing", {0, 0}, {}},
                      BlockCase{"SmallPiecesGoOutTogether", {3, 5, 7}, {15}},
                      BlockCase{"PieceThatFitsBesideIsHeld", {kBlock - 2, 1}, {kBlock - 1}},
                      // The block is written before it would be full.
                      BlockCase{"PieceThatWouldFillTheBlockSendsWhatIsHeld", {kBlock - 1, 1}, {kBlock - 1, 1}},
                      BlockCase{"PieceThatDoesNotFitStartsTheNextBlock", {kBlock / 2, kBlock / 2 + 1, 9},
                                {kBlock / 2, kBlock / 2 + 10}},
                      BlockCase{"WholeBlockGoesOutAfterWhatIsHeld", {10, kBlock}, {10, kBlock}},
                      BlockCase{"LongPieceGoesOutAsItIs", {3 * kBlock + 5}, {3 * kBlock + 5}},
                      BlockCase{"PieceAfterALongOneIsHeldAgain", {kBlock, 4, 4}, {kBlock, 8}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(BlockByteSink, FlushWritesWhatIsHeldAtOnce) {
  RecordingWriter writer;
  {
    BlockByteSink sink(writer);
    sink.write("ab");
    sink.write("c");
    sink.flush();
    EXPECT_EQ(writer.stream, "abc");
    sink.flush();  // nothing held: no write
    EXPECT_EQ(writer.calls.size(), 1u);
    sink.write("de");
    EXPECT_EQ(writer.stream, "abc");
  }
  EXPECT_EQ(writer.stream, "abcde");
}

// A pipe or a device may take less than it is offered: the rest is offered
// again until all of it is taken, in order.
TEST(BlockByteSink, ShortWritesDeliverEveryByte) {
  RecordingWriter writer(1000);
  const std::string small = bytesOf(700, 1);
  const std::string large = bytesOf(kBlock + 123, 2);
  {
    BlockByteSink sink(writer);
    sink.write(small);
    sink.write(large);
    sink.write(small);
  }
  EXPECT_TRUE(writer.stream == small + large + small) << "the stream's bytes are not the pieces in order";
  EXPECT_EQ(writer.calls.front(), small.size());
  EXPECT_EQ(writer.calls[1], large.size());
  EXPECT_EQ(writer.calls[2], large.size() - 1000);
}

// A closed pipe: the write that fails ends that write, without asking the
// stream again, and the bytes written afterwards are offered as before.
TEST(BlockByteSink, FailedWriteLosesItsRestAndTheSinkGoesOn) {
  RecordingWriter writer(1000, 2);
  const std::string first = bytesOf(5000, 3);
  {
    BlockByteSink sink(writer);
    sink.write(first);
    sink.flush();
    EXPECT_EQ(writer.calls, (std::vector<std::size_t>{5000, 4000}));
    sink.write("later");
  }
  EXPECT_TRUE(writer.stream == first.substr(0, 1000) + "later") << "lost or doubled bytes around the failure";
  EXPECT_EQ(writer.calls, (std::vector<std::size_t>{5000, 4000, 5}));
}

// An input that gives the bytes of `pieces` one call each, then its end;
// `readable` is what it answers when asked whether a read would wait.
class ScriptedReader final : public ByteReader {
 public:
  explicit ScriptedReader(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}
  std::vector<std::size_t> asked;  // the size of each read
  bool readableNow = false;
  int readableAsked = 0;

  std::size_t readSome(char* block, std::size_t size) override {
    asked.push_back(size);
    if (pieces_.empty()) return 0;
    const std::string piece = pieces_.front();
    pieces_.pop_front();
    std::copy(piece.begin(), piece.end(), block);
    return piece.size();
  }
  bool readable() override {
    ++readableAsked;
    return readableNow;
  }

 private:
  std::deque<std::string> pieces_;
};

std::string readToEnd(BlockByteSource& source) {
  std::string bytes;
  for (int byte = source.readByte(); byte >= 0; byte = source.readByte()) {
    EXPECT_LE(byte, 255);
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// Every byte, 0 and those above 127 included, as its code from 0 to 255,
// across reads that each give a few; each read asks for a whole block.
TEST(BlockByteSource, HandsOutEveryByteOfShortReads) {
  ScriptedReader reader({std::string("\0a\xff", 3), "\x80", "bc"});
  BlockByteSource source(reader);
  EXPECT_EQ(source.readByte(), 0);
  EXPECT_EQ(source.readByte(), 'a');
  EXPECT_EQ(source.readByte(), 255);
  EXPECT_EQ(source.readByte(), 128);
  EXPECT_EQ(readToEnd(source), "bc");
  EXPECT_EQ(reader.asked, (std::vector<std::size_t>(4, BlockByteSource::kBlockSize)));
}

// An input that gave its end (or failed) is not read again: a terminal's
// Ctrl+D or a failed read is the end of the answers.
TEST(BlockByteSource, EndIsFinal) {
  ScriptedReader reader({"ab", "", "cd"});
  BlockByteSource source(reader);
  EXPECT_EQ(readToEnd(source), "ab");
  EXPECT_EQ(source.readByte(), -1);
  EXPECT_EQ(reader.asked.size(), 2u);
}

// What is read ahead can be looked at, and taken, without a read.
TEST(BlockByteSource, ReadAheadIsTheRestOfTheBlock) {
  ScriptedReader reader({"abcd", "ef"});
  BlockByteSource source(reader);
  ReadAhead* const ahead = source.readAhead();
  ASSERT_NE(ahead, nullptr);
  EXPECT_TRUE(ahead->empty());
  EXPECT_EQ(source.readByte(), 'a');
  EXPECT_EQ(ahead->bytes(), "bcd");
  ahead->skip(2);
  EXPECT_EQ(source.readByte(), 'd');
  EXPECT_EQ(source.readByte(), 'e');
  EXPECT_EQ(ahead->bytes(), "f");
  EXPECT_EQ(source.readAhead(), ahead);
}

// A byte is waiting when the block still holds one or the input has ended,
// whatever the stream says; only otherwise is the stream asked.
TEST(BlockByteSource, ByteWaitingAsksTheStreamOnlyWhenNothingIsHeld) {
  struct Row {
    const char* name;
    std::deque<std::string> pieces;
    int bytesTaken;
    bool streamReadable;
    bool waiting;
    bool streamAsked;
  };
  const Row rows[] = {
      {"NothingReadYetStreamQuiet", {"ab"}, 0, false, false, true},
      {"NothingReadYetStreamReady", {"ab"}, 0, true, true, true},
      {"ByteHeld", {"ab"}, 1, false, true, false},
      {"BlockUsedUp", {"ab"}, 2, false, false, true},
      {"InputEnded", {"ab"}, 3, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedReader reader(row.pieces);
    BlockByteSource source(reader);
    for (int i = 0; i < row.bytesTaken; ++i) source.readByte();
    reader.readableNow = row.streamReadable;
    EXPECT_EQ(source.byteWaiting(), row.waiting);
    EXPECT_EQ(reader.readableAsked > 0, row.streamAsked);
  }
}

}  // namespace
}  // namespace torvanel
