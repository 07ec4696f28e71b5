// Any byte stream from a terminal: the decoder always makes progress. Every
// byte is consumed, so that after the wait for more bytes has run out
// nothing is pending and the stream has given at least one key and never
// more keys than bytes; every key is a defined one; and how the stream was
// cut into reads does not change the keys, as long as no wait ran out in
// between.
//
// Input: byte 0 chooses the terminal's encoding (bit 0: UTF-8) and the
// reads (the other bits: their length, 1 to 128); the other bytes are the
// stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace torvanel {
namespace {

using fuzzing::check;

std::vector<Key> takeAll(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (decoder.hasKey()) {
    const auto key = decoder.takeKey();
    if (!key) break;
    keys.push_back(*key);
  }
  return keys;
}

bool definedKey(const Key& key) {
  if (key.action > KeyAction::Ignore) return false;
  return key.action == KeyAction::Character || key.character == 0;
}

void checkStream(bool utf8, std::size_t readLength, std::string_view stream,
                 std::string_view input) {
  // All at once.
  KeyDecoder whole(utf8);
  whole.feed(stream);
  std::vector<Key> wholeKeys = takeAll(whole);
  whole.timeout();
  check(whole.pendingWait() == KeyDecoder::Wait::None, "nothing pends after the wait", input);
  const std::vector<Key> rest = takeAll(whole);
  wholeKeys.insert(wholeKeys.end(), rest.begin(), rest.end());
  check(whole.pendingWait() == KeyDecoder::Wait::None && !whole.hasKey(),
        "every key can be taken", input);
  if (!stream.empty()) check(!wholeKeys.empty(), "bytes give at least one key", input);
  check(wholeKeys.size() <= stream.size(), "no more keys than bytes", input);
  for (const Key& key : wholeKeys) check(definedKey(key), "every key is a defined key", input);

  // In reads of `readLength` bytes, the keys taken after each read.
  KeyDecoder pieces(utf8);
  std::vector<Key> pieceKeys;
  for (std::size_t start = 0; start < stream.size(); start += readLength) {
    pieces.feed(stream.substr(start, readLength));
    const std::vector<Key> keys = takeAll(pieces);
    pieceKeys.insert(pieceKeys.end(), keys.begin(), keys.end());
  }
  pieces.timeout();
  const std::vector<Key> last = takeAll(pieces);
  pieceKeys.insert(pieceKeys.end(), last.begin(), last.end());
  check(pieceKeys == wholeKeys, "the keys do not depend on how the bytes were read", input);

  // A reset forgets everything, and the decoder starts afresh.
  pieces.feed(stream);
  pieces.reset();
  check(!pieces.hasKey() && pieces.pendingWait() == KeyDecoder::Wait::None,
        "a reset drops every key and byte", input);
  pieces.feed("a");
  const std::vector<Key> after = takeAll(pieces);
  check(after.size() == 1 && after[0] == characterKey('a'), "after a reset a byte is a key again",
        input);
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool utf8 = (data[0] & 1) != 0;
  const std::size_t readLength = static_cast<std::size_t>(data[0] >> 1) + 1;
  torvanel::checkStream(utf8, readLength, input.substr(1), input);
  return 0;
}
