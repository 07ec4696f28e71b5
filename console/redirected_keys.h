// A redirected standard input read as keys: every byte is the key of its code
// (13 finishes the line, 8 deletes, 27 erases, 3 breaks, 0 is the character
// 254, and so on), except that CR, LF and CR LF each end a line once, so that
// an answer file with plain LF lines works as well as one with CR LF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/devices.h"

namespace torvanel {

class RedirectedKeys final : public KeyInput {
 public:
  explicit RedirectedKeys(ByteSource& source) : source_(source), ahead_(source.readAhead()) {}

  std::optional<Key> readKey() override;
  bool keyWaiting() override { return source_.byteWaiting(); }
  // The same bytes give the same line from a file, a pipe or a trickle.
  bool pauseClosesGroup() const override { return false; }
  // Typed-ahead keys exist only on a keyboard; a file's bytes are kept.
  void discardTypedAhead() override {}
  // A line among the bytes the source has read ahead; none where it reads
  // none ahead.
  std::optional<std::string_view> takePlainLine(std::size_t limit) override;
  void waitForAnyKey() override;

 private:
  ByteSource& source_;
  ReadAhead* const ahead_;
  // The last byte taken was a CR: the LF of a CR LF right after it belongs
  // to the line that the CR ended.
  bool afterCarriageReturn_ = false;
};

inline std::optional<std::string_view> RedirectedKeys::takePlainLine(std::size_t limit) {
  constexpr char kCarriageReturn = 13;
  constexpr char kLineFeed = 10;
  if (ahead_ == nullptr) return std::nullopt;
  const std::string_view bytes = ahead_->bytes();
  const std::size_t start = afterCarriageReturn_ && !bytes.empty() && bytes[0] == kLineFeed ? 1 : 0;
  // The line end may stand right after `limit` characters, no further.
  const std::size_t stop = std::min(bytes.size(), start + limit + 1);
  for (std::size_t at = start; at < stop; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // Every byte from 32 up is the character of its code.
    if (byte >= 32) continue;
    if (byte == kCarriageReturn || byte == kLineFeed) {
      ahead_->skip(at + 1);
      afterCarriageReturn_ = byte == kCarriageReturn;
      // Made from the pointer, not by substr: start <= at is known here.
      return std::string_view(bytes.data() + start, at - start);
    }
    // Another control byte belongs to the line only as the character of its
    // own code; NUL (the character 254) and the editing keys leave the line
    // to the line editor.
    if (!isOwnCharacter(byte)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace torvanel
