#include "console/windows/console_keys_windows.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace torvanel {

namespace {

constexpr DWORD kAltBits = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrlBits = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool altHeld(DWORD state) { return (state & kAltBits) != 0; }
bool ctrlHeld(DWORD state) { return (state & kCtrlBits) != 0; }
bool shiftHeld(DWORD state) { return (state & SHIFT_PRESSED) != 0; }

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4; 1 for none.
int modifierParameter(DWORD state) {
  return 1 + (shiftHeld(state) ? 1 : 0) + (altHeld(state) ? 2 : 0) + (ctrlHeld(state) ? 4 : 0);
}

// How a terminal sends a key that has no character of its own.
enum class Form : std::uint8_t {
  Letter,      // CSI final, CSI 1;m final with modifiers: cursor keys, F1 to F4
  Tilde,       // CSI n ~, CSI n;m ~: editing and function keys
  CodePoint,   // its plain byte; CSI n;m u with modifiers
};

struct NamedVirtualKey {
  WORD virtualKey;
  Form form;
  int number;  // the final byte (Letter), the tilde number or the code point
};

constexpr auto kNamedVirtualKeys = std::to_array<NamedVirtualKey>({
    {VK_UP, Form::Letter, 'A'},      {VK_DOWN, Form::Letter, 'B'},
    {VK_RIGHT, Form::Letter, 'C'},   {VK_LEFT, Form::Letter, 'D'},
    {VK_HOME, Form::Letter, 'H'},    {VK_END, Form::Letter, 'F'},
    {VK_CLEAR, Form::Letter, 'E'},   // the keypad's 5 without Num Lock
    {VK_F1, Form::Letter, 'P'},      {VK_F2, Form::Letter, 'Q'},
    {VK_F3, Form::Letter, 'R'},      {VK_F4, Form::Letter, 'S'},
    {VK_INSERT, Form::Tilde, 2},     {VK_DELETE, Form::Tilde, 3},
    {VK_PRIOR, Form::Tilde, 5},      {VK_NEXT, Form::Tilde, 6},
    {VK_F5, Form::Tilde, 15},        {VK_F6, Form::Tilde, 17},
    {VK_F7, Form::Tilde, 18},        {VK_F8, Form::Tilde, 19},
    {VK_F9, Form::Tilde, 20},        {VK_F10, Form::Tilde, 21},
    {VK_F11, Form::Tilde, 23},       {VK_F12, Form::Tilde, 24},
    {VK_F13, Form::Tilde, 25},       {VK_F14, Form::Tilde, 26},
    {VK_F15, Form::Tilde, 28},       {VK_F16, Form::Tilde, 29},
    {VK_F17, Form::Tilde, 31},       {VK_F18, Form::Tilde, 32},
    {VK_F19, Form::Tilde, 33},       {VK_F20, Form::Tilde, 34},
    {VK_RETURN, Form::CodePoint, 13}, {VK_TAB, Form::CodePoint, 9},
    {VK_ESCAPE, Form::CodePoint, 27}, {VK_BACK, Form::CodePoint, 127},
});

std::string csi(int number, int modifiers, char finalByte) {
  std::string bytes = "\x1b[" + std::to_string(number);
  if (modifiers > 1) bytes += ";" + std::to_string(modifiers);
  bytes += finalByte;
  return bytes;
}

std::string namedKeyBytes(const NamedVirtualKey& key, DWORD state) {
  const int modifiers = modifierParameter(state);
  switch (key.form) {
    case Form::Letter:
      if (modifiers == 1) return std::string("\x1b[") + static_cast<char>(key.number);
      return csi(1, modifiers, static_cast<char>(key.number));
    case Form::Tilde:
      return csi(key.number, modifiers, '~');
    case Form::CodePoint:
      if (modifiers == 1) return std::string(1, static_cast<char>(key.number));
      // Shift+Tab is the back-tab terminals send as CSI Z; Shift changes
      // nothing on Enter, Esc and Backspace.
      if (modifiers == 2) {
        return key.number == 9 ? std::string("\x1b[Z") : std::string(1, static_cast<char>(key.number));
      }
      return csi(key.number, modifiers, 'u');
  }
  return {};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isLetterKey(WORD virtualKey) { return virtualKey >= 'A' && virtualKey <= 'Z'; }
bool isDigitKey(WORD virtualKey) { return virtualKey >= '0' && virtualKey <= '9'; }

// A key that the console gave no character: Ctrl or Alt with a letter or a
// digit (the console's own choice on some layouts), as the terminal sends
// them; anything else (Shift, Ctrl, Alt or Windows alone, Caps Lock, a dead
// key) is no key press.
std::string keyWithoutCharacter(WORD virtualKey, DWORD state) {
  if (!isLetterKey(virtualKey) && !isDigitKey(virtualKey)) return {};
  const char base = isLetterKey(virtualKey) ? static_cast<char>(virtualKey - 'A' + 'a')
                                            : static_cast<char>(virtualKey);
  if (altHeld(state) && !ctrlHeld(state)) return std::string("\x1b") + base;
  if (ctrlHeld(state) && !altHeld(state)) {
    if (isLetterKey(virtualKey)) return std::string(1, static_cast<char>(virtualKey - 'A' + 1));
    return csi(base, modifierParameter(state), 'u');
  }
  return {};
}

bool isHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string ConsoleKeyTranslator::character(char32_t c, DWORD state) const {
  std::string bytes;
  const bool alt = altHeld(state);
  const bool ctrl = ctrlHeld(state);
  // Windows reports AltGr as Ctrl+Alt: with a printable character it is
  // that character (the @ of a German keyboard, the ~ of a Spanish one).
  if (alt && ctrl && c >= 32) {
    appendUtf8(bytes, c);
  } else if (alt) {
    bytes = "\x1b";
    appendUtf8(bytes, c);
  } else if (ctrl && c >= 32) {
    // Ctrl with a character that has no control code (Ctrl+Space, Ctrl+2
    // on some layouts): CSI u names the character and its modifiers.
    bytes = csi(static_cast<int>(c), modifierParameter(state), 'u');
  } else {
    appendUtf8(bytes, c);
  }
  return bytes;
}

std::string ConsoleKeyTranslator::translate(const KEY_EVENT_RECORD& event) {
  const WCHAR unit = event.uChar.UnicodeChar;
  const DWORD state = event.dwControlKeyState;
  if (!event.bKeyDown) {
    // A character typed as Alt and its number on the keypad arrives with
    // the release of Alt.
    if (event.wVirtualKeyCode == VK_MENU && unit != 0) return character(unit, 0);
    return {};
  }
  // Ctrl+Break: the break key, as Ctrl+C.
  if (event.wVirtualKeyCode == VK_CANCEL) return "\x03";
  const auto* named = std::find_if(kNamedVirtualKeys.begin(), kNamedVirtualKeys.end(),
                                   [&event](const NamedVirtualKey& key) {
                                     return key.virtualKey == event.wVirtualKeyCode;
                                   });
  if (named != kNamedVirtualKeys.end()) {
    // AltGr held with a cursor key is still that key.
    return namedKeyBytes(*named, state);
  }
  if (unit == 0) return keyWithoutCharacter(event.wVirtualKeyCode, state);
  if (isHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return {};
  }
  char32_t c = unit;
  if (isLowSurrogate(unit)) {
    if (highSurrogate_ == 0) return character(0xFFFD, state);
    c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  highSurrogate_ = 0;
  return character(c, state);
}

void ConsoleKeyTranslator::decode(const KEY_EVENT_RECORD& event, KeyDecoder& decoder) {
  const std::string bytes = translate(event);
  if (bytes.empty()) return;
  const int presses = std::max<int>(1, event.wRepeatCount);
  for (int press = 0; press < presses; ++press) {
    decoder.feed(bytes);
    decoder.timeout();
  }
}

}  // namespace torvanel
