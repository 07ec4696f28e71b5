// The raw calls of the standard streams of a redirected run under node,
// below the blocks of console/block_streams.h: node's own reads and writes
// on descriptors 0 and 1, errors ending the write or the input.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/block_streams.h"
#include "console/web/host_bridge.h"

namespace torvanel {

class NodeWriter final : public ByteWriter {
 private:
  std::size_t writeSome(std::string_view bytes) override { return host::nodeWriteSome(bytes); }
};

class NodeReader final : public ByteReader {
 public:
  std::size_t readSome(char* block, std::size_t size) override { return host::nodeRead(block, size); }
  // Node cannot look at a descriptor without reading it: only what is
  // already read in counts as waiting, and the caller then flushes before
  // it reads on, as before any wait.
  bool readable() override { return false; }
};

}  // namespace torvanel
