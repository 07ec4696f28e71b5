// What a key does to the entry line. Terminals send many byte forms for one
// key; the decoder turns them into these values once, at the edge.
#pragma once

#include <cstdint>

namespace torvanel {

enum class KeyAction : std::uint8_t {
  Character,      // `character` goes into the pending group
  Enter,          // Enter, Ctrl+M: finish the line
  Backspace,      // Backspace, Ctrl+H
  Delete,         // Del
  EraseLine,      // Esc, Ctrl+U
  EraseToEnd,     // Ctrl+End, Ctrl+E
  Home,           // Home, Ctrl+K
  End,            // End, Ctrl+N
  Left,           // Left, Ctrl+]
  Right,          // Right, Ctrl+\ (adds a blank at the end of the text)
  WordLeft,       // Ctrl+Left, Ctrl+B
  WordRight,      // Ctrl+Right, Ctrl+F
  ToggleInsert,   // Ins, Ctrl+R
  Tab,            // Tab, Ctrl+I
  ToggleKeyLine,  // Ctrl+T: the function-key label line on row 25
  LineFeed,       // Ctrl+J, Ctrl+Enter: nothing, but insert mode goes off
  Break,          // Ctrl+C, Ctrl+Break
  Bell,           // keys without a use: one bell
  Ignore,         // F1 to F12 and keys that give no character: nothing
};

struct Key {
  KeyAction action = KeyAction::Ignore;
  std::uint8_t character = 0;  // code page 437 code, for Character only

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key characterKey(std::uint8_t code) { return Key{KeyAction::Character, code}; }
constexpr Key actionKey(KeyAction action) { return Key{action, 0}; }

// The key that a single byte stands for when the entry is typed as bytes: a
// redirected input, or a plain control byte from a terminal. Byte 0 is the
// character 254, bytes 32 to 255 and 127 are characters.
Key keyForByte(std::uint8_t byte);

// Whether the byte, as a key, is just the character of its own code: a line
// of such bytes reads the same taken whole as typed key by key.
inline bool isOwnCharacter(std::uint8_t byte) {
  const Key key = keyForByte(byte);
  return key.action == KeyAction::Character && key.character == byte;
}

// Whether the key switches insert mode off before it acts.
bool keySwitchesInsertOff(KeyAction action);

}  // namespace torvanel
