// The keys a fuzz input names, for the targets that type at prompts: 0xFE
// and a byte is that character, 0xE0 onwards an editing key, any other byte
// the key it stands for in an answer file. (A target reads the bytes it
// keeps for itself, such as a pause, before it asks for a key.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/key.h"

namespace torvanel::fuzzing {

inline constexpr std::uint8_t kRawCharacter = 0xFE;
inline constexpr std::uint8_t kFirstEditingKey = 0xE0;
inline constexpr KeyAction kEditingKeys[] = {
    KeyAction::Enter,     KeyAction::Backspace, KeyAction::Delete,       KeyAction::EraseLine,
    KeyAction::EraseToEnd, KeyAction::Home,     KeyAction::End,          KeyAction::Left,
    KeyAction::Right,     KeyAction::WordLeft,  KeyAction::WordRight,    KeyAction::ToggleInsert,
    KeyAction::Tab,       KeyAction::ToggleKeyLine, KeyAction::LineFeed, KeyAction::Break,
    KeyAction::Bell,      KeyAction::Ignore,
};
inline constexpr std::size_t kEditingKeyCount = sizeof kEditingKeys / sizeof kEditingKeys[0];

// The key that `bytes` (not empty) begin with, and how many bytes it takes;
// no key when a character byte is missing at the end.
inline std::pair<std::optional<Key>, std::size_t> keyAt(std::string_view bytes) {
  const auto byte = static_cast<std::uint8_t>(bytes[0]);
  if (byte == kRawCharacter) {
    if (bytes.size() < 2) return {std::nullopt, 1};
    return {characterKey(static_cast<std::uint8_t>(bytes[1])), 2};
  }
  if (byte >= kFirstEditingKey && byte - kFirstEditingKey < kEditingKeyCount) {
    return {actionKey(kEditingKeys[byte - kFirstEditingKey]), 1};
  }
  return {keyForByte(byte), 1};
}

}  // namespace torvanel::fuzzing
