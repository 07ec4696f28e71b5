#include "console/redirected_keys.h"

#include <algorithm>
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
    if (lineFeedOfCrLf) continue;
    if (byte == kLineFeed) return actionKey(KeyAction::Enter);
    return keyForByte(static_cast<std::uint8_t>(byte));
  }
}

std::optional<std::string_view> RedirectedKeys::takePlainLine(std::size_t limit) {
  const std::string_view bytes = source_.buffered();
  // The LF of a CR LF that ended the line before belongs to that line.
  const std::size_t start = afterCarriageReturn_ && !bytes.empty() && bytes[0] == kLineFeed ? 1 : 0;
  // The line end may stand right after `limit` characters, no further.
  const std::size_t stop = std::min(bytes.size(), start + limit + 1);
  for (std::size_t at = start; at < stop; ++at) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    // Every byte from 32 up is the character of its code.
    if (byte >= 32) continue;
    if (byte == kCarriageReturn || byte == kLineFeed) {
      source_.skipBuffered(at + 1);
      afterCarriageReturn_ = byte == kCarriageReturn;
      // Made from the pointer, not by substr: start <= at is known here, and
      // substr would check it again and clamp the length, nine times a
      // calculation.
      return std::string_view(bytes.data() + start, at - start);
    }
    // Another control byte belongs to the line only as the character of its
    // own code; NUL (the character 254) and the editing keys leave the line
    // to the line editor.
    const Key key = keyForByte(byte);
    if (key.action != KeyAction::Character || key.character != byte) return std::nullopt;
  }
  return std::nullopt;
}

void RedirectedKeys::waitForAnyKey() {
  source_.readByte();
}

}  // namespace torvanel
