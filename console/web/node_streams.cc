/*
 * Gathers small writes into a block and serves single-byte reads from one. Output waits there
 * until room runs out or flush() is called.
 */
#include "console/web/node_streams.h"

#include <algorithm>

#include "console/web/host_bridge.h"

namespace torvanel {

void NodeByteSink::write(std::string_view bytes) {
  // Strictly less: an exact fit flushes first, so used_ stays below kBlockSize.
  if (bytes.size() < kBlockSize - used_) {
    std::copy(bytes.begin(), bytes.end(), block_.data() + used_);
    used_ += bytes.size();
    return;
  }
  // Earlier bytes must leave first, or a large piece written directly would overtake them.
  flush();
  if (bytes.size() >= kBlockSize) {
    host::nodeWrite(bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), block_.data());
  used_ = bytes.size();
}

void NodeByteSink::flush() {
  host::nodeWrite(std::string_view(block_.data(), used_));
  used_ = 0;
}

bool NodeByteSource::fill() {
  if (ended_) return false;
  const std::size_t got = host::nodeRead(block_.data(), block_.size());
  if (got == 0) {
    // A read error ends the input as the end of the file does.
    ended_ = true;
    return false;
  }
  ahead_.refill(block_.data(), got);
  return true;
}

int NodeByteSource::readByte() {
  if (ahead_.empty() && !fill()) return -1;
  return ahead_.takeByte();
}

}  // namespace torvanel
