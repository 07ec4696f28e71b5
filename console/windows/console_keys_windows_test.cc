// The console's key events, as Windows reports them for each key of the PC
// keyboard, give the keys a Linux terminal's bytes give: the keys that wine
// cannot deliver (Alt with a letter, a resize) are checked here at the
// level of the events.
#include "console/windows/console_keys_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace torvanel {
namespace {

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

KEY_EVENT_RECORD keyEvent(WORD virtualKey, WCHAR character, DWORD state = 0, bool down = true,
                          WORD repeat = 1) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = down ? TRUE : FALSE;
  event.wRepeatCount = repeat;
  event.wVirtualKeyCode = virtualKey;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

std::vector<Key> keysOf(const std::vector<KEY_EVENT_RECORD>& events) {
  ConsoleKeyTranslator translator;
  KeyDecoder decoder(true);
  for (const KEY_EVENT_RECORD& event : events) translator.decode(event, decoder);
  std::vector<Key> keys;
  while (auto key = decoder.takeKey()) keys.push_back(*key);
  return keys;
}

using A = KeyAction;
Key act(KeyAction action) { return actionKey(action); }
Key chr(std::uint8_t code) { return characterKey(code); }

struct KeyCase {
  std::string name;
  std::vector<KEY_EVENT_RECORD> events;
  std::vector<Key> keys;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& keyCase) { return out << keyCase.name; }

class ConsoleKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeys, GiveTheKeysOfATerminal) {
  EXPECT_EQ(keysOf(GetParam().events), GetParam().keys);
}

const KeyCase kKeyCases[] = {
    // Characters: as typed, in code page 437; one without a code rings.
    {"Letter", {keyEvent('A', L'a')}, {chr('a')}},
    {"ShiftedLetter", {keyEvent('A', L'A', kShift)}, {chr('A')}},
    {"Digit", {keyEvent('7', L'7')}, {chr('7')}},
    {"KeypadDigit", {keyEvent(VK_NUMPAD7, L'7', NUMLOCK_ON)}, {chr('7')}},
    {"AccentedLetter", {keyEvent(VK_OEM_1, L'\u00e9')}, {chr(0x82)}},
    {"AltGrCharacter", {keyEvent('Q', L'@', kAltGr)}, {chr('@')}},
    {"CharacterOutsideTheCodePage", {keyEvent('E', L'\u20ac', kAltGr)}, {act(A::Bell)}},
    {"CharacterBeyondTheBasicPlane", {keyEvent(0, 0xD83D), keyEvent(0, 0xDE00)}, {act(A::Bell)}},
    {"AltAndKeypadNumber", {keyEvent(VK_MENU, L'\u263a', 0, false)}, {chr(1)}},
    {"RepeatedKey", {keyEvent('A', L'a', 0, true, 3)}, {chr('a'), chr('a'), chr('a')}},
    // Editing and cursor keys, plain and with Shift, Ctrl and Alt.
    {"Left", {keyEvent(VK_LEFT, 0, ENHANCED_KEY)}, {act(A::Left)}},
    {"ShiftLeft", {keyEvent(VK_LEFT, 0, ENHANCED_KEY | kShift)}, {act(A::Left)}},
    {"CtrlLeft", {keyEvent(VK_LEFT, 0, ENHANCED_KEY | kCtrl)}, {act(A::WordLeft)}},
    {"AltLeft", {keyEvent(VK_LEFT, 0, ENHANCED_KEY | kAlt)}, {act(A::Ignore)}},
    {"Right", {keyEvent(VK_RIGHT, 0, ENHANCED_KEY)}, {act(A::Right)}},
    {"CtrlRight", {keyEvent(VK_RIGHT, 0, ENHANCED_KEY | kCtrl)}, {act(A::WordRight)}},
    {"KeypadLeftWithoutNumLock", {keyEvent(VK_LEFT, 0)}, {act(A::Left)}},
    {"Up", {keyEvent(VK_UP, 0, ENHANCED_KEY)}, {act(A::Bell)}},
    {"Down", {keyEvent(VK_DOWN, 0, ENHANCED_KEY)}, {act(A::Bell)}},
    {"Home", {keyEvent(VK_HOME, 0, ENHANCED_KEY)}, {act(A::Home)}},
    {"CtrlHome", {keyEvent(VK_HOME, 0, ENHANCED_KEY | kCtrl)}, {act(A::Bell)}},
    {"End", {keyEvent(VK_END, 0, ENHANCED_KEY)}, {act(A::End)}},
    {"CtrlEnd", {keyEvent(VK_END, 0, ENHANCED_KEY | kCtrl)}, {act(A::EraseToEnd)}},
    {"Insert", {keyEvent(VK_INSERT, 0, ENHANCED_KEY)}, {act(A::ToggleInsert)}},
    {"Delete", {keyEvent(VK_DELETE, 0, ENHANCED_KEY)}, {act(A::Delete)}},
    {"PageUp", {keyEvent(VK_PRIOR, 0, ENHANCED_KEY)}, {act(A::Bell)}},
    {"KeypadFiveWithoutNumLock", {keyEvent(VK_CLEAR, 0)}, {act(A::Ignore)}},
    {"Backspace", {keyEvent(VK_BACK, 8)}, {act(A::Backspace)}},
    {"CtrlBackspace", {keyEvent(VK_BACK, 127, kCtrl)}, {act(A::Backspace)}},
    {"AltBackspace", {keyEvent(VK_BACK, 8, kAlt)}, {act(A::Ignore)}},
    {"Tab", {keyEvent(VK_TAB, 9)}, {act(A::Tab)}},
    {"ShiftTab", {keyEvent(VK_TAB, 9, kShift)}, {act(A::Bell)}},
    {"Escape", {keyEvent(VK_ESCAPE, 27)}, {act(A::EraseLine)}},
    {"EscapeTwice", {keyEvent(VK_ESCAPE, 27, 0, true, 2)}, {act(A::EraseLine), act(A::EraseLine)}},
    {"Enter", {keyEvent(VK_RETURN, 13)}, {act(A::Enter)}},
    {"KeypadEnter", {keyEvent(VK_RETURN, 13, ENHANCED_KEY)}, {act(A::Enter)}},
    {"CtrlEnter", {keyEvent(VK_RETURN, 10, kCtrl)}, {act(A::LineFeed)}},
    // Ctrl with a letter: its control code, whether or not the console gave it.
    {"CtrlC", {keyEvent('C', 3, kCtrl)}, {act(A::Break)}},
    {"CtrlBreak", {keyEvent(VK_CANCEL, 3, kCtrl | ENHANCED_KEY)}, {act(A::Break)}},
    {"CtrlT", {keyEvent('T', 20, kCtrl)}, {act(A::ToggleKeyLine)}},
    {"CtrlTWithoutCharacter", {keyEvent('T', 0, kCtrl)}, {act(A::ToggleKeyLine)}},
    {"CtrlU", {keyEvent('U', 21, kCtrl)}, {act(A::EraseLine)}},
    {"CtrlE", {keyEvent('E', 5, kCtrl)}, {act(A::EraseToEnd)}},
    {"CtrlR", {keyEvent('R', 18, kCtrl)}, {act(A::ToggleInsert)}},
    {"CtrlK", {keyEvent('K', 11, kCtrl)}, {act(A::Home)}},
    {"CtrlN", {keyEvent('N', 14, kCtrl)}, {act(A::End)}},
    {"CtrlB", {keyEvent('B', 2, kCtrl)}, {act(A::WordLeft)}},
    {"CtrlF", {keyEvent('F', 6, kCtrl)}, {act(A::WordRight)}},
    {"CtrlH", {keyEvent('H', 8, kCtrl)}, {act(A::Backspace)}},
    {"CtrlJ", {keyEvent('J', 10, kCtrl)}, {act(A::LineFeed)}},
    {"CtrlM", {keyEvent('M', 13, kCtrl)}, {act(A::Enter)}},
    {"CtrlA", {keyEvent('A', 1, kCtrl)}, {chr(1)}},
    {"CtrlZ", {keyEvent('Z', 26, kCtrl)}, {chr(26)}},
    {"CtrlRightBracket", {keyEvent(VK_OEM_6, 0x1D, kCtrl)}, {act(A::Left)}},
    {"CtrlBackslash", {keyEvent(VK_OEM_5, 0x1C, kCtrl)}, {act(A::Right)}},
    {"CtrlTwo", {keyEvent('2', 0, kCtrl | kShift)}, {act(A::Bell)}},
    {"CtrlSix", {keyEvent('6', 0x1E, kCtrl | kShift)}, {act(A::Bell)}},
    {"CtrlSpace", {keyEvent(VK_SPACE, L' ', kCtrl)}, {act(A::Bell)}},
    // Alt with a letter, a digit, - or = rings; with anything else nothing.
    {"AltLetter", {keyEvent('X', L'x', kAlt)}, {act(A::Bell)}},
    {"AltLetterWithoutCharacter", {keyEvent('X', 0, kAlt)}, {act(A::Bell)}},
    {"AltDigit", {keyEvent('1', L'1', kAlt)}, {act(A::Bell)}},
    {"AltComma", {keyEvent(VK_OEM_COMMA, L',', kAlt)}, {act(A::Ignore)}},
    {"CtrlAltLetter", {keyEvent('X', 24, kCtrl | kAlt)}, {act(A::Ignore)}},
    // Function keys: nothing plain, a bell with a modifier.
    {"F1", {keyEvent(VK_F1, 0)}, {act(A::Ignore)}},
    {"ShiftF1", {keyEvent(VK_F1, 0, kShift)}, {act(A::Bell)}},
    {"AltF4", {keyEvent(VK_F4, 0, kAlt)}, {act(A::Bell)}},
    {"F5", {keyEvent(VK_F5, 0)}, {act(A::Ignore)}},
    {"CtrlF5", {keyEvent(VK_F5, 0, kCtrl)}, {act(A::Bell)}},
    {"F12", {keyEvent(VK_F12, 0)}, {act(A::Ignore)}},
    {"F13", {keyEvent(VK_F13, 0)}, {act(A::Bell)}},
    // No key press at all: releases and modifier keys alone.
    {"Release", {keyEvent('A', L'a', 0, false)}, {}},
    {"ShiftAlone", {keyEvent(VK_SHIFT, 0, kShift)}, {}},
    {"ControlAlone", {keyEvent(VK_CONTROL, 0, kCtrl)}, {}},
    {"AltAlone", {keyEvent(VK_MENU, 0, kAlt)}, {}},
    {"CapsLock", {keyEvent(VK_CAPITAL, 0, CAPSLOCK_ON)}, {}},
};

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Keys of several events in a row stay apart: an Esc followed by a letter
// is two keys, never Alt with the letter.
TEST(ConsoleKeysInARow, EscapeThenLetterAreTwoKeys) {
  EXPECT_EQ(keysOf({keyEvent(VK_ESCAPE, 27), keyEvent('A', L'a')}),
            (std::vector<Key>{act(A::EraseLine), chr('a')}));
}

TEST(ConsoleKeysInARow, ALoneSurrogateHalfIsNoCharacter) {
  EXPECT_EQ(keysOf({keyEvent(0, 0xDE00)}), std::vector<Key>{act(A::Bell)});
  // A first half followed by a plain character: the half is dropped.
  EXPECT_EQ(keysOf({keyEvent(0, 0xD83D), keyEvent('A', L'a')}), std::vector<Key>{chr('a')});
}

}  // namespace
}  // namespace torvanel
