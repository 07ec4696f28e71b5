// A card file held in memory, handed out in pieces of at most `piece` bytes:
// what the tests and the fuzz target read rows from, with the pieces' edges
// wherever they choose.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "card/card_input.h"

namespace torvanel::card {

class MemoryInput : public BlockInput {
 public:
  explicit MemoryInput(std::string_view bytes, std::size_t piece = 1 << 20) : bytes_(bytes), piece_(piece) {}
  long read(char* into, std::size_t room, std::string&) override {
    const std::size_t count = std::min({room, piece_, bytes_.size()});
    std::memcpy(into, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace torvanel::card
