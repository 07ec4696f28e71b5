#include "console/key.h"

#include <array>

namespace torvanel {

namespace {

// Control bytes 0 to 31: what each does when it arrives as a key. Codes that
// are characters (1, 4, 15, 16, 17, 19, 22 to 26) enter the text.
constexpr std::array<KeyAction, 32> kControlByteActions{
    KeyAction::Character,      // 0  (placed as 254)
    KeyAction::Character,      // 1  Ctrl+A
    KeyAction::WordLeft,       // 2  Ctrl+B
    KeyAction::Break,          // 3  Ctrl+C
    KeyAction::Character,      // 4  Ctrl+D
    KeyAction::EraseToEnd,     // 5  Ctrl+E
    KeyAction::WordRight,      // 6  Ctrl+F
    KeyAction::Bell,           // 7  Ctrl+G
    KeyAction::Backspace,      // 8  Ctrl+H
    KeyAction::Tab,            // 9  Ctrl+I
    KeyAction::LineFeed,       // 10 Ctrl+J
    KeyAction::Home,           // 11 Ctrl+K
    KeyAction::Bell,           // 12 Ctrl+L
    KeyAction::Enter,          // 13 Ctrl+M
    KeyAction::End,            // 14 Ctrl+N
    KeyAction::Character,      // 15 Ctrl+O
    KeyAction::Character,      // 16 Ctrl+P
    KeyAction::Character,      // 17 Ctrl+Q
    KeyAction::ToggleInsert,   // 18 Ctrl+R
    KeyAction::Character,      // 19 Ctrl+S
    KeyAction::ToggleKeyLine,  // 20 Ctrl+T
    KeyAction::EraseLine,      // 21 Ctrl+U
    KeyAction::Character,      // 22 Ctrl+V
    KeyAction::Character,      // 23 Ctrl+W
    KeyAction::Character,      // 24 Ctrl+X
    KeyAction::Character,      // 25 Ctrl+Y
    KeyAction::Character,      // 26 Ctrl+Z
    KeyAction::EraseLine,      // 27 Esc
    KeyAction::Right,          // 28 Ctrl+\ .
    KeyAction::Left,           // 29 Ctrl+]
    KeyAction::Bell,           // 30 Ctrl+6
    KeyAction::Bell,           // 31 Ctrl+-
};

constexpr std::uint8_t kNulCharacter = 254;

}  // namespace

Key keyForByte(std::uint8_t byte) {
  if (byte == 0) return characterKey(kNulCharacter);
  if (byte >= 32) return characterKey(byte);
  const KeyAction action = kControlByteActions[byte];
  return action == KeyAction::Character ? characterKey(byte) : actionKey(action);
}

bool keySwitchesInsertOff(KeyAction action) {
  switch (action) {
    case KeyAction::Enter:
    case KeyAction::EraseLine:
    case KeyAction::EraseToEnd:
    case KeyAction::Home:
    case KeyAction::End:
    case KeyAction::Left:
    case KeyAction::Right:
    case KeyAction::WordLeft:
    case KeyAction::WordRight:
    case KeyAction::LineFeed:
    case KeyAction::Break:
      return true;
    default:
      return false;
  }
}

}  // namespace torvanel
