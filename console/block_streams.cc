#include "console/block_streams.h"

#include <algorithm>
#include <cassert>

namespace torvanel {

void ByteWriter::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t written = writeSome(bytes);
    assert(written <= bytes.size());
    if (written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Nearly every write is a few bytes that fit: that path is a copy and
// nothing else, the rest is kept out of line. A whole block or more (the
// console gathers its output in blocks) goes out as it is, without a copy.
void BlockByteSink::write(std::string_view bytes) {
  if (bytes.size() < kBlockSize - used_) [[likely]] {
    std::copy(bytes.begin(), bytes.end(), block_.data() + used_);
    used_ += bytes.size();
    return;
  }
  writeOverflowing(bytes);
}

void BlockByteSink::writeOverflowing(std::string_view bytes) {
  flush();
  if (bytes.size() >= kBlockSize) {
    stream_.writeAll(bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), block_.data());
  used_ = bytes.size();
}

void BlockByteSink::flush() {
  stream_.writeAll(std::string_view(block_.data(), used_));
  used_ = 0;
}

bool BlockByteSource::fill() {
  if (ended_) return false;
  const std::size_t got = stream_.readSome(block_.data(), block_.size());
  assert(got <= block_.size());
  if (got == 0) {
    ended_ = true;
    return false;
  }
  ahead_.refill(block_.data(), got);
  return true;
}

int BlockByteSource::readByte() {
  if (ahead_.empty() && !fill()) return -1;
  return ahead_.takeByte();
}

}  // namespace torvanel
