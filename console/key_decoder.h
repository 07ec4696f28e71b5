// Turns the bytes a terminal sends into keys, once, at the edge.
//
// Terminals send one key in many forms: plain bytes for characters and Ctrl
// combinations, CSI and SS3 sequences with a modifier parameter for cursor,
// editing and function keys (m = 1 + Shift 1 + Alt 2 + Ctrl 4), the Linux
// console's own function keys, and Alt as an ESC prefix. The decoder knows
// them all and maps each to what the key does on the entry line, as the PC
// keyboard would: Shift changes nothing on the cursor keys, Ctrl+Left moves
// by words, Alt with a letter rings the bell, F1 to F12 do nothing but ring
// with a modifier, and a complete sequence it does not know is a key that
// does nothing.
//
// A lone Esc cannot be told from the start of a sequence by its byte alone:
// the decoder keeps it pending until more bytes come or its owner says that
// none came within the wait (timeout()). Every byte is consumed: broken or
// endless sequences become keys that do nothing, and the bytes held at once
// are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"

namespace torvanel {

class KeyDecoder {
 public:
  // `utf8`: the terminal sends UTF-8; a character is mapped to its code page
  // 437 code, and one without a code is a bell key. Otherwise every byte from
  // 128 to 255 is the character of that code.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  void feed(std::string_view bytes);
  // No byte followed within the wait: a pending Esc is the Esc key (or an
  // ESC prefix the Alt combination of what it holds), anything unfinished a
  // key that does nothing.
  void timeout();

  bool hasKey() const { return !keys_.empty(); }
  std::optional<Key> takeKey();

  // What the pending bytes wait for: nothing, the short wait that tells a
  // lone Esc, or the longer one for the rest of a sequence or character.
  enum class Wait : std::uint8_t { None, Escape, Sequence };
  Wait pendingWait() const;
  // How long a keyboard waits for its next byte before the pending bytes
  // stand on their own (timeout): -1, for ever, when none is pending. A lone
  // Esc is told from a sequence by the short wait; once a sequence or a
  // character has begun, its rest may take longer to arrive.
  static constexpr int kEscapeWaitMs = 40;
  static constexpr int kSequenceWaitMs = 150;
  int pendingWaitMs() const;

  // Drops every decoded key and every byte held.
  void reset();

  // The most bytes one sequence may hold before it is given up.
  static constexpr std::size_t kMaxSequence = 32;

 private:
  void drain(bool final);
  void skipByte(std::uint8_t byte);

  bool utf8_;
  std::string pending_;
  bool skipping_ = false;  // inside an overlong sequence, up to its final byte
  std::deque<Key> keys_;
};

}  // namespace torvanel
