/*
 * Sends the block ahead of pieces that bypass or overfill it, so bytes leave in written order
 * until a first failure.
 */
#include "card/card_input.h"

namespace torvanel::card {

bool BlockOutput::flush() {
  if (used_ != 0 && failure_.empty() && !send(held(), failure_) && failure_.empty()) {
    failure_ = "write failed";
  }
  // Emptied after a failure too, so later writes still find room.
  used_ = 0;
  return failure_.empty();
}

void BlockOutput::writeThrough(std::span<const std::string_view> pieces) {
  flush();
  if (failure_.empty() && !sendPieces(pieces, failure_) && failure_.empty()) failure_ = "write failed";
}

void BlockOutput::writeLarge(std::string_view bytes) {
  flush();
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < size_ ? bytes.size() : size_;
    // A full block leads back here once: 100 bytes through a 64-byte block go as 64, then 36 after
    // a flush.
    write(bytes.substr(0, piece));
    bytes.remove_prefix(piece);
  }
}

}  // namespace torvanel::card
