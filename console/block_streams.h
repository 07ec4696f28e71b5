// The standard streams as the program uses them when they are redirected:
// output composed in a fixed block and written in large pieces, input read
// in blocks and handed out a byte at a time. The blocks and the rules of a
// short, a failed or an ended stream are the same on every platform; a
// platform gives only the raw calls of its stream (a file descriptor, a
// handle, node's descriptors), as a ByteWriter and a ByteReader.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/devices.h"

namespace torvanel {

// One platform's raw output stream.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all of `bytes`, piece after piece as the stream takes them.
  // Gives up silently at the first write that fails (a closed pipe, a full
  // disk, a missing handle): the rest is lost, and the run goes on.
  void writeAll(std::string_view bytes);

 private:
  // Writes a first piece of `bytes` (never empty), waiting while the stream
  // takes nothing for now (a full non-blocking pipe); its length, or 0 when
  // the write failed.
  virtual std::size_t writeSome(std::string_view bytes) = 0;
};

// One platform's raw input stream.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at most `size` bytes (more than 0) into `block`, waiting until
  // there are some; how many, or 0 at the end of the input. A read that
  // fails ends the input as the end of the file does.
  virtual std::size_t readSome(char* block, std::size_t size) = 0;
  // True when a read would not wait: bytes are there, or the end is.
  virtual bool readable() = 0;
};

// The output buffer is a fixed block, filled from the start at every run,
// so the memory of a run does not depend on how much it writes. What it
// holds is written when the next piece does not fit beside it, at flush,
// and at the end of the sink's life.
class BlockByteSink final : public ByteSink {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // `stream` outlives the sink: the sink's end writes what it still holds.
  explicit BlockByteSink(ByteWriter& stream) : stream_(stream) {}
  ~BlockByteSink() override { flush(); }
  BlockByteSink(const BlockByteSink&) = delete;
  BlockByteSink& operator=(const BlockByteSink&) = delete;
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  // A write that does not fit in what is left of the block.
  void writeOverflowing(std::string_view bytes);

  ByteWriter& stream_;
  std::array<char, kBlockSize> block_;  // not cleared: only written bytes are read
  std::size_t used_ = 0;
};

// The input read a block at a time into a block of its own, which a reader
// may look at through readAhead().
class BlockByteSource final : public ByteSource {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  // `stream` outlives the source.
  explicit BlockByteSource(ByteReader& stream) : stream_(stream) {}
  // The bytes held ahead lie in its own block.
  BlockByteSource(const BlockByteSource&) = delete;
  BlockByteSource& operator=(const BlockByteSource&) = delete;
  int readByte() override;
  bool byteWaiting() override { return !ahead_.empty() || ended_ || stream_.readable(); }
  ReadAhead* readAhead() override { return &ahead_; }

 private:
  bool fill();

  ByteReader& stream_;
  ReadAhead ahead_;
  std::array<char, kBlockSize> block_;  // not cleared: only read-in bytes are taken
  bool ended_ = false;
};

}  // namespace torvanel
