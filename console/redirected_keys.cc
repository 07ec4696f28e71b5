/*
 * Turns redirected bytes into keys one at a time, folding CR LF into a single line end.
 */
#include "console/redirected_keys.h"

#include <cstdint>

namespace torvanel {

namespace {
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
}  // namespace

std::optional<Key> RedirectedKeys::readKey() {
  for (;;) {
    const int byte = source_.readByte();
    if (byte < 0) return std::nullopt;
    const bool lineFeedOfCrLf = byte == kLineFeed && afterCarriageReturn_;
    afterCarriageReturn_ = byte == kCarriageReturn;
    // For 13 10 the 13 was already returned as a key; 10 10 still gives two Enters.
    if (lineFeedOfCrLf) continue;
    if (byte == kLineFeed) return actionKey(KeyAction::Enter);
    return keyForByte(static_cast<std::uint8_t>(byte));
  }
}

void RedirectedKeys::waitForAnyKey() {
  // The result is ignored, so end of input answers the prompt too.
  source_.readByte();
}

}  // namespace torvanel
