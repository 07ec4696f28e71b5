// The standard streams of a redirected run under node: output composed in a
// block and written in large pieces (errors ignored), input read in blocks
// and handed out a byte at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/devices.h"

namespace torvanel {

class NodeByteSink : public ByteSink {
 public:
  NodeByteSink() = default;
  ~NodeByteSink() override { flush(); }
  NodeByteSink(const NodeByteSink&) = delete;
  NodeByteSink& operator=(const NodeByteSink&) = delete;
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  std::array<char, kBlockSize> block_;  // not cleared: only written bytes are read
  std::size_t used_ = 0;
};

class NodeByteSource : public ByteSource {
 public:
  NodeByteSource() = default;
  // The bytes held ahead lie in its own block.
  NodeByteSource(const NodeByteSource&) = delete;
  NodeByteSource& operator=(const NodeByteSource&) = delete;
  int readByte() override;
  // Only what is already read in counts as waiting: node cannot look at a
  // descriptor without reading it, and the caller then flushes before it
  // reads on, as before any wait.
  bool byteWaiting() override { return !ahead_.empty() || ended_; }
  ReadAhead* readAhead() override { return &ahead_; }

 private:
  bool fill();

  ReadAhead ahead_;
  std::array<char, 64 * 1024> block_;  // not cleared: only read-in bytes are taken
  bool ended_ = false;
};

}  // namespace torvanel
