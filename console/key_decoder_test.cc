/*
 * Checks that KeyDecoder turns terminal bytes into the right keys, in the right order and number.
 * TerminalKeyboard has libvterm encode real key presses for the xterm forms, while byte strings
 * written by hand cover other terminals, broken input and the waits. Most cases run through
 * expectSingleKey, which decodes the same bytes in one piece and split into single bytes and wants
 * exactly one key both times. The decoding helpers feed, call timeout() and then take keys until
 * none is left, so a case must give the key that stands after the wait has run out. Tests of
 * pending state drive a KeyDecoder directly instead.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

namespace torvanel {
namespace {

using A = KeyAction;

// A real terminal's keyboard: libvterm encodes key presses into the bytes
// an xterm-compatible terminal sends.
class TerminalKeyboard {
 public:
  // Obtaining the screen also sets up libvterm's state layer, which holds the modes that key
  // encoding depends on. The hard reset starts them from their defaults, so cursor keys begin in
  // the CSI form.
  TerminalKeyboard() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    vterm_screen_reset(vterm_obtain_screen(vt_), 1);
  }
  // The screen belongs to the VTerm it was obtained from, so this one call releases both.
  ~TerminalKeyboard() { vterm_free(vt_); }
  // A copy would hold the same VTerm pointer, and the second destructor would free it again.
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Cursor keys in application mode send SS3 instead of CSI.
  void setApplicationCursorKeys(bool on) {
    // Private mode 1, set with h and reset with l, is the cursor-key mode. With it on, a plain
    // Left is sent as ESC O D instead of ESC [ D.
    const std::string mode = on ? "\x1b[?1h" : "\x1b[?1l";
    // The mode is switched the way a program would do it, by output written to the terminal. It
    // stays in force for later key() calls until it is switched back.
    vterm_input_write(vt_, mode.data(), mode.size());
  }
  // The modifiers are an OR of the constants below, passed as int because an OR of enum values is
  // no longer of the enum type. Reading the output at once leaves the buffer empty for the next
  // press.
  std::string key(VTermKey key, int modifiers) {
    vterm_keyboard_key(vt_, key, static_cast<VTermModifier>(modifiers));
    return output();
  }
  std::string character(char32_t c, int modifiers) {
    vterm_keyboard_unichar(vt_, c, static_cast<VTermModifier>(modifiers));
    return output();
  }

 private:
  // Takes out what the last press produced. The string is built from the count, not up to a
  // terminator, so a zero byte such as Ctrl+Space can give is kept. A press yielding more than 64
  // bytes would leave its rest for the next read.
  std::string output() {
    char buffer[64];
    const size_t n = vterm_output_read(vt_, buffer, sizeof buffer);
    return std::string(buffer, n);
  }
  VTerm* vt_;
};

// These are single bits, 1, 2 and 4, so they combine with OR. An xterm modifier parameter is their
// sum plus 1: Ctrl+Shift is 4 + 1, sent as 6.
constexpr int kShift = VTERM_MOD_SHIFT;
constexpr int kAlt = VTERM_MOD_ALT;
constexpr int kCtrl = VTERM_MOD_CTRL;

// Everything the bytes stand for once the input has gone quiet.
std::vector<Key> decodeAll(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.feed(bytes);
  // Without this, bytes that could still grow into a sequence would stay pending and yield no key:
  // a lone ESC becomes EraseLine only here.
  decoder.timeout();
  std::vector<Key> keys;
  while (auto key = decoder.takeKey()) keys.push_back(*key);
  return keys;
}

// The same bytes arriving one at a time, with no pause between them.
std::vector<Key> decodeByteByByte(std::string_view bytes) {
  KeyDecoder decoder(true);
  // Each view points at the loop's own char and lasts only for the call, which is enough because
  // the decoder copies the byte into its pending string. Calling feed once per byte tests that an
  // unfinished key survives from one call to the next.
  for (char c : bytes) decoder.feed(std::string_view(&c, 1));
  decoder.timeout();
  std::vector<Key> keys;
  while (auto key = decoder.takeKey()) keys.push_back(*key);
  return keys;
}

// Makes unprintable bytes visible in a failure message; the application-mode Home, for example,
// reads "ESC OH".
std::string printable(std::string_view bytes) {
  std::string text;
  // Reading the bytes as unsigned keeps those from 128 up positive, also where char is signed.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      text += "ESC ";
    } else if (c < 0x20 || c > 0x7E) {
      text += "\\x" + std::to_string(c) + " ";
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// One key press decodes to exactly one key, whole or split.
void expectSingleKey(std::string_view bytes, Key expected, const std::string& name) {
  // The trace is attached to both expectations below, so a failure names the key and the bytes it
  // was sent as.
  SCOPED_TRACE(name + " sent as " + printable(bytes));
  // Comparing whole vectors also catches a missing key or an extra one, such as the tail of a
  // sequence leaking out as text.
  EXPECT_EQ(decodeAll(bytes), std::vector<Key>{expected});
  EXPECT_EQ(decodeByteByByte(bytes), std::vector<Key>{expected});
}

// A press whose result is an action without a character, so the expected Key can be built with
// actionKey, which sets the character to 0.
struct KeyCase {
  const char* name;
  VTermKey key;
  int modifiers;
  KeyAction action;
};

TEST(KeyDecoder, EditingAndCursorKeysFromXterm) {
  const KeyCase cases[] = {
      {"Up", VTERM_KEY_UP, 0, A::Bell},
      {"Down", VTERM_KEY_DOWN, 0, A::Bell},
      {"Left", VTERM_KEY_LEFT, 0, A::Left},
      {"Right", VTERM_KEY_RIGHT, 0, A::Right},
      {"Home", VTERM_KEY_HOME, 0, A::Home},
      {"End", VTERM_KEY_END, 0, A::End},
      {"Ins", VTERM_KEY_INS, 0, A::ToggleInsert},
      {"Del", VTERM_KEY_DEL, 0, A::Delete},
      {"PgUp", VTERM_KEY_PAGEUP, 0, A::Bell},
      {"PgDn", VTERM_KEY_PAGEDOWN, 0, A::Bell},
      {"Enter", VTERM_KEY_ENTER, 0, A::Enter},
      {"Tab", VTERM_KEY_TAB, 0, A::Tab},
      {"Backspace", VTERM_KEY_BACKSPACE, 0, A::Backspace},
      {"Esc", VTERM_KEY_ESCAPE, 0, A::EraseLine},
      // Shift leaves the cursor keys as they are, but Shift+Tab has no use.
      {"Shift+Left", VTERM_KEY_LEFT, kShift, A::Left},
      {"Shift+Home", VTERM_KEY_HOME, kShift, A::Home},
      {"Shift+Del", VTERM_KEY_DEL, kShift, A::Delete},
      {"Shift+Up", VTERM_KEY_UP, kShift, A::Bell},
      {"Shift+Enter", VTERM_KEY_ENTER, kShift, A::Enter},
      {"Shift+Esc", VTERM_KEY_ESCAPE, kShift, A::EraseLine},
      {"Shift+Tab", VTERM_KEY_TAB, kShift, A::Bell},
      {"Ctrl+Left", VTERM_KEY_LEFT, kCtrl, A::WordLeft},
      {"Ctrl+Right", VTERM_KEY_RIGHT, kCtrl, A::WordRight},
      {"Ctrl+Shift+Left", VTERM_KEY_LEFT, kCtrl | kShift, A::WordLeft},
      {"Ctrl+End", VTERM_KEY_END, kCtrl, A::EraseToEnd},
      {"Ctrl+Home", VTERM_KEY_HOME, kCtrl, A::Bell},
      {"Ctrl+PgUp", VTERM_KEY_PAGEUP, kCtrl, A::Bell},
      {"Ctrl+PgDn", VTERM_KEY_PAGEDOWN, kCtrl, A::Bell},
      {"Ctrl+Enter", VTERM_KEY_ENTER, kCtrl, A::LineFeed},
      {"Ctrl+Backspace", VTERM_KEY_BACKSPACE, kCtrl, A::Backspace},
      {"Ctrl+Up", VTERM_KEY_UP, kCtrl, A::Ignore},
      {"Ctrl+Ins", VTERM_KEY_INS, kCtrl, A::Ignore},
      {"Ctrl+Tab", VTERM_KEY_TAB, kCtrl, A::Ignore},
      {"Ctrl+Esc", VTERM_KEY_ESCAPE, kCtrl, A::Ignore},
      {"Alt+Enter", VTERM_KEY_ENTER, kAlt, A::Ignore},
      {"Alt+Tab", VTERM_KEY_TAB, kAlt, A::Ignore},
      {"Alt+Backspace", VTERM_KEY_BACKSPACE, kAlt, A::Ignore},
      {"Alt+Esc", VTERM_KEY_ESCAPE, kAlt, A::Ignore},
  };
  TerminalKeyboard keyboard;
  // The whole table runs in both cursor-key modes, since the same press must mean the same whether
  // it comes through the CSI or the SS3 table.
  for (bool application : {false, true}) {
    keyboard.setApplicationCursorKeys(application);
    for (const KeyCase& c : cases) {
      expectSingleKey(keyboard.key(c.key, c.modifiers), actionKey(c.action),
                      std::string(c.name) + (application ? " (application mode)" : ""));
    }
  }
}

// Alt is looked up before Ctrl and Shift, so adding those changes nothing. Ctrl+Alt+Left carries
// parameter 7; less 1 that is 6, Alt 2 and Ctrl 4, and the Alt column of the table wins.
TEST(KeyDecoder, AltWithAnyCursorOrEditingKeyDoesNothing) {
  const VTermKey keys[] = {VTERM_KEY_UP,  VTERM_KEY_DOWN, VTERM_KEY_LEFT,   VTERM_KEY_RIGHT,
                           VTERM_KEY_INS, VTERM_KEY_DEL,  VTERM_KEY_HOME,   VTERM_KEY_END,
                           VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN};
  TerminalKeyboard keyboard;
  for (VTermKey key : keys) {
    for (int others : {0, kShift, kCtrl, kShift | kCtrl}) {
      expectSingleKey(keyboard.key(key, kAlt | others), actionKey(A::Ignore),
                      "key " + std::to_string(key) + " modifiers " + std::to_string(kAlt | others));
    }
  }
}

TEST(KeyDecoder, FunctionKeysDoNothingPlainAndRingWithAnyModifier) {
  TerminalKeyboard keyboard;
  for (int n = 1; n <= 12; ++n) {
    // The macro gives an integer, which C++ does not convert to the enum by itself.
    const auto key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
    expectSingleKey(keyboard.key(key, 0), actionKey(A::Ignore), "F" + std::to_string(n));
    // 1 to 7 are all the non-empty combinations of the three modifier bits. Alt rings here too,
    // unlike on the cursor keys, because the function-key row has a bell in its Alt column.
    for (int modifiers = 1; modifiers <= 7; ++modifiers) {
      expectSingleKey(keyboard.key(key, modifiers), actionKey(A::Bell),
                      "F" + std::to_string(n) + " modifiers " + std::to_string(modifiers));
    }
  }
}

// The expected value is a whole Key, since a press may give either a character with its code or an
// action.
struct CharacterCase {
  const char* name;
  char32_t character;
  int modifiers;
  Key key;
};

TEST(KeyDecoder, CharactersAndTheirCtrlAndAltCombinations) {
  const CharacterCase cases[] = {
      {"a", 'a', 0, characterKey('a')},
      {"Z", 'Z', kShift, characterKey('Z')},
      {"space", ' ', 0, characterKey(' ')},
      {"Shift+space", ' ', kShift, characterKey(' ')},
      {"~", '~', 0, characterKey('~')},
      // Ctrl with a letter is its control code, which is a character or a key.
      {"Ctrl+A", 'a', kCtrl, characterKey(1)},
      {"Ctrl+Shift+A", 'A', kCtrl, characterKey(1)},
      {"Ctrl+B", 'b', kCtrl, actionKey(A::WordLeft)},
      {"Ctrl+C", 'c', kCtrl, actionKey(A::Break)},
      {"Ctrl+D", 'd', kCtrl, characterKey(4)},
      {"Ctrl+E", 'e', kCtrl, actionKey(A::EraseToEnd)},
      {"Ctrl+F", 'f', kCtrl, actionKey(A::WordRight)},
      {"Ctrl+G", 'g', kCtrl, actionKey(A::Bell)},
      {"Ctrl+H", 'h', kCtrl, actionKey(A::Backspace)},
      {"Ctrl+I", 'i', kCtrl, actionKey(A::Tab)},
      {"Ctrl+J", 'j', kCtrl, actionKey(A::LineFeed)},
      {"Ctrl+K", 'k', kCtrl, actionKey(A::Home)},
      {"Ctrl+L", 'l', kCtrl, actionKey(A::Bell)},
      {"Ctrl+M", 'm', kCtrl, actionKey(A::Enter)},
      {"Ctrl+N", 'n', kCtrl, actionKey(A::End)},
      {"Ctrl+O", 'o', kCtrl, characterKey(15)},
      {"Ctrl+R", 'r', kCtrl, actionKey(A::ToggleInsert)},
      {"Ctrl+S", 's', kCtrl, characterKey(19)},
      {"Ctrl+T", 't', kCtrl, actionKey(A::ToggleKeyLine)},
      {"Ctrl+U", 'u', kCtrl, actionKey(A::EraseLine)},
      {"Ctrl+Z", 'z', kCtrl, characterKey(26)},
      {"Ctrl+[", '[', kCtrl, actionKey(A::EraseLine)},
      {"Ctrl+\\", '\\', kCtrl, actionKey(A::Right)},
      {"Ctrl+]", ']', kCtrl, actionKey(A::Left)},
      {"Ctrl+^", '^', kCtrl, actionKey(A::Bell)},
      {"Ctrl+_", '_', kCtrl, actionKey(A::Bell)},
      {"Ctrl+2", '2', kCtrl, actionKey(A::Bell)},
      {"Ctrl+@", '@', kCtrl, actionKey(A::Bell)},
      {"Ctrl+6", '6', kCtrl, actionKey(A::Bell)},
      {"Ctrl+-", '-', kCtrl, actionKey(A::Bell)},
      {"Ctrl+space", ' ', kCtrl, actionKey(A::Bell)},
      {"Ctrl+5", '5', kCtrl, actionKey(A::Ignore)},
      // Alt with a letter, a digit, - or = rings; with anything else nothing.
      {"Alt+a", 'a', kAlt, actionKey(A::Bell)},
      {"Alt+Shift+a", 'A', kAlt, actionKey(A::Bell)},
      {"Alt+5", '5', kAlt, actionKey(A::Bell)},
      {"Alt+-", '-', kAlt, actionKey(A::Bell)},
      {"Alt+=", '=', kAlt, actionKey(A::Bell)},
      {"Alt+;", ';', kAlt, actionKey(A::Ignore)},
      {"Alt+space", ' ', kAlt, actionKey(A::Ignore)},
      {"Alt+]", ']', kAlt, actionKey(A::Ignore)},
      {"Alt+\\", '\\', kAlt, actionKey(A::Ignore)},
      {"Ctrl+Alt+a", 'a', kCtrl | kAlt, actionKey(A::Ignore)},
      {"Ctrl+Alt+5", '5', kCtrl | kAlt, actionKey(A::Ignore)},
      // After ESC, [ and O open sequences: these two need the wait.
      {"Alt+[", '[', kAlt, actionKey(A::Ignore)},
      {"Alt+O", 'O', kAlt, actionKey(A::Bell)},
      // UTF-8 characters become their code page 437 codes.
      {"e acute", U'\u00E9', 0, characterKey(0x82)},
      {"sharp s", U'\u00DF', 0, characterKey(0xE1)},
      {"no-break space", U'\u00A0', 0, characterKey(0xFF)},
      {"smiling face", U'\u263A', 0, characterKey(1)},
      {"house", U'\u2302', 0, characterKey(127)},
      {"full block", U'\u2588', 0, characterKey(0xDB)},
      // The glyph of an editing key's code, or one the code page lacks.
      {"black smiling face (code 2)", U'\u263B', 0, actionKey(A::Bell)},
      {"euro sign", U'\u20AC', 0, actionKey(A::Bell)},
      {"CJK ideograph", U'\u4E2D', 0, actionKey(A::Bell)},
      {"emoji", U'\U0001F40E', 0, actionKey(A::Bell)},
      {"Alt+e acute", U'\u00E9', kAlt, actionKey(A::Ignore)},
  };
  TerminalKeyboard keyboard;
  for (const CharacterCase& c : cases) {
    expectSingleKey(keyboard.character(c.character, c.modifiers), c.key, c.name);
  }
}

// Bytes 0 and 127 differ here from keyForByte, which makes both of them characters. From a
// terminal they are caught earlier, as the bell and as Backspace.
TEST(KeyDecoder, PlainControlBytes) {
  const struct {
    char byte;
    Key key;
  } cases[] = {
      {'\x00', actionKey(A::Bell)},       // Ctrl+2 / Ctrl+Space
      {'\x03', actionKey(A::Break)},      // Ctrl+C: the terminal's break
      {'\x08', actionKey(A::Backspace)},  // Backspace on some terminals
      {'\x7f', actionKey(A::Backspace)},  // Backspace on most
      {'\x0d', actionKey(A::Enter)},
      {'\x0a', actionKey(A::LineFeed)},
      {'\x09', actionKey(A::Tab)},
      {'\x1a', characterKey(26)},
      {'\x1c', actionKey(A::Right)},
      {'\x1f', actionKey(A::Bell)},
  };
  for (const auto& c : cases) {
    // The length is given because a view made from a C string would be empty for the zero byte.
    expectSingleKey(std::string_view(&c.byte, 1), c.key,
                    "byte " + std::to_string(static_cast<unsigned char>(c.byte)));
  }
}

// The bytes are a C string, so a case cannot contain a zero byte: it would end there.
struct BytesCase {
  const char* name;
  const char* bytes;
  Key key;
};

// These forms differ in where the modifier sits. ESC [ 27;5;13~ has it second and the code point
// third: 5 - 1 is Ctrl and 13 is Enter, hence LineFeed. ESC O 2 P has it alone after SS3. In ESC [
// 7$ the final byte itself means Shift, although '$' is otherwise an intermediate byte. In 99;5:1
// the part after the colon is dropped, leaving Ctrl+C. A 9 is the Meta bit 8 plus 1 and counts as
// Alt.
TEST(KeyDecoder, FormsOfOtherTerminals) {
  const BytesCase cases[] = {
      {"tmux/screen/linux Home", "\x1b[1~", actionKey(A::Home)},
      {"tmux/screen/linux End", "\x1b[4~", actionKey(A::End)},
      {"rxvt Home", "\x1b[7~", actionKey(A::Home)},
      {"rxvt End", "\x1b[8~", actionKey(A::End)},
      {"application Home", "\x1bOH", actionKey(A::Home)},
      {"application End", "\x1bOF", actionKey(A::End)},
      {"tmux Ctrl+End", "\x1b[4;5~", actionKey(A::EraseToEnd)},
      {"tmux Ctrl+Home", "\x1b[1;5~", actionKey(A::Bell)},
      {"F1 as CSI 11~", "\x1b[11~", actionKey(A::Ignore)},
      {"Shift+F4 as CSI 14;2~", "\x1b[14;2~", actionKey(A::Bell)},
      {"linux F1", "\x1b[[A", actionKey(A::Ignore)},
      {"linux F5", "\x1b[[E", actionKey(A::Ignore)},
      {"linux Shift+F3 (F13)", "\x1b[25~", actionKey(A::Bell)},
      {"linux Shift+F8 (F20)", "\x1b[34~", actionKey(A::Bell)},
      {"Konsole Shift+F1", "\x1bO2P", actionKey(A::Bell)},
      {"rxvt Ctrl+Home", "\x1b[7^", actionKey(A::Bell)},
      {"rxvt Ctrl+End", "\x1b[8^", actionKey(A::EraseToEnd)},
      {"rxvt Shift+Home", "\x1b[7$", actionKey(A::Home)},
      {"rxvt Shift+Ins", "\x1b[2$", actionKey(A::ToggleInsert)},
      {"rxvt Ctrl+PgUp", "\x1b[5^", actionKey(A::Bell)},
      {"rxvt Ctrl+F1", "\x1b[11^", actionKey(A::Bell)},
      {"rxvt Ctrl+Shift+F1", "\x1b[23@", actionKey(A::Bell)},
      {"rxvt Shift+Up", "\x1b[a", actionKey(A::Bell)},
      {"rxvt Shift+Right", "\x1b[c", actionKey(A::Right)},
      {"rxvt Ctrl+Left", "\x1bOd", actionKey(A::WordLeft)},
      {"rxvt Ctrl+Right", "\x1bOc", actionKey(A::WordRight)},
      {"rxvt Alt+Left", "\x1b\x1b[D", actionKey(A::Ignore)},
      {"xterm Meta+Left", "\x1b[1;9D", actionKey(A::Ignore)},
      {"modifyOtherKeys Ctrl+Enter", "\x1b[27;5;13~", actionKey(A::LineFeed)},
      {"modifyOtherKeys Ctrl+C", "\x1b[27;5;99~", actionKey(A::Break)},
      {"modifyOtherKeys Shift+Tab", "\x1b[27;2;9~", actionKey(A::Bell)},
      {"CSI u Ctrl+Enter", "\x1b[13;5u", actionKey(A::LineFeed)},
      {"CSI u with event type", "\x1b[99;5:1u", actionKey(A::Break)},
      {"keypad Enter", "\x1bOM", actionKey(A::Enter)},
      {"keypad 7", "\x1bOw", characterKey('7')},
      {"keypad 5 (begin)", "\x1b[E", actionKey(A::Ignore)},
      {"Shift+Tab with CSI 1;2Z", "\x1b[1;2Z", actionKey(A::Bell)},
  };
  for (const BytesCase& c : cases) expectSingleKey(c.bytes, c.key, c.name);
}

// The leading '?' matters in the device attributes reply: without the check for private parameters
// its final 'c' would be found in the CSI table as Right with Shift, and a reply from the terminal
// would move the cursor.
TEST(KeyDecoder, SequencesThatAreNotKeysDoNothingAndEndWhereTheyEnd) {
  const BytesCase cases[] = {
      {"unknown final", "\x1b[5x", actionKey(A::Ignore)},
      {"unknown tilde number", "\x1b[99~", actionKey(A::Ignore)},
      {"device attributes reply", "\x1b[?1;2c", actionKey(A::Ignore)},
      {"focus in", "\x1b[I", actionKey(A::Ignore)},
      {"intermediate byte", "\x1b[1 q", actionKey(A::Ignore)},
      {"unknown SS3", "\x1bO5z", actionKey(A::Ignore)},
      {"paste start", "\x1b[200~", actionKey(A::Ignore)},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sequence is one key, and the character after it is its own.
    EXPECT_EQ(decodeAll(std::string(c.bytes) + "x"), (std::vector<Key>{c.key, characterKey('x')}));
  }
}

TEST(KeyDecoder, ByteThatCannotContinueASequenceIsReadAgain) {
  // Ctrl+C inside a broken sequence still breaks.
  EXPECT_EQ(decodeAll("\x1b[1;\x03"), (std::vector<Key>{actionKey(A::Ignore), actionKey(A::Break)}));
  // The sequence is given up with a length of 2, which leaves the carriage return pending to be
  // parsed afresh as Enter.
  EXPECT_EQ(decodeAll("\x1bO\x0d"), (std::vector<Key>{actionKey(A::Ignore), actionKey(A::Enter)}));
  // The Linux console form has its own path: 127 is no final byte, so only the three bytes before
  // it are consumed.
  EXPECT_EQ(decodeAll("\x1b[[\x7f"), (std::vector<Key>{actionKey(A::Ignore), actionKey(A::Backspace)}));
  // A new ESC starts a new key.
  EXPECT_EQ(decodeAll("\x1b[2\x1b[D"), (std::vector<Key>{actionKey(A::Ignore), actionKey(A::Left)}));
}

TEST(KeyDecoder, EndlessSequenceIsGivenUpWithoutHoldingItsBytes) {
  KeyDecoder decoder(true);
  decoder.feed("\x1b[");
  // The limit of 32 is reached after ESC [ and 30 digits. That pushes the one Ignore key, and the
  // other 9970 digits are skipped without being stored.
  decoder.feed(std::string(10000, '1'));
  // Given up once, not held byte by byte until the end.
  EXPECT_EQ(decoder.takeKey(), actionKey(A::Ignore));
  EXPECT_FALSE(decoder.hasKey());
  // The '~' is the final byte that ends the skipping and is swallowed with it; 'b' is then an
  // ordinary character.
  decoder.feed("~b");
  EXPECT_EQ(decoder.takeKey(), characterKey('b'));
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::None);

  // Without its final byte, the wait ends it.
  decoder.feed("\x1b[" + std::string(100, ';'));
  EXPECT_EQ(decoder.takeKey(), actionKey(A::Ignore));
  // Nothing is held at this point, but skipping counts as being inside a sequence, so the owner
  // still knows to call timeout().
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::Sequence);
  // Ends the skipping without adding a second key. If it were left out, the 'c' below would be
  // taken for the final byte of the abandoned sequence and lost.
  decoder.timeout();
  decoder.feed("c");
  EXPECT_EQ(decoder.takeKey(), characterKey('c'));
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder(true);
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::Escape);
  decoder.timeout();
  EXPECT_EQ(decoder.takeKey(), actionKey(A::EraseLine));
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::None);

  // A byte within the wait makes it a prefix instead.
  decoder.feed("\x1b");
  decoder.feed("x");
  EXPECT_EQ(decoder.takeKey(), actionKey(A::Bell));  // Alt+x

  // Once ESC [ has come, the rest of the sequence gets the longer wait.
  decoder.feed("\x1b[");
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::Sequence);
  // Parameter bytes alone never complete a sequence, so no key appears until the final 'C'. Then 5
  // - 1 is Ctrl, and Right with Ctrl is WordRight.
  decoder.feed("1;5");
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("C");
  EXPECT_EQ(decoder.takeKey(), actionKey(A::WordRight));

  // Two Esc presses in one burst: Alt+Esc, which does nothing.
  EXPECT_EQ(decodeAll("\x1b\x1b"), std::vector<Key>{actionKey(A::Ignore)});
  // Esc then a key typed after the wait: both keys.
  decoder.feed("\x1b");
  // This separates the two presses. Without it the bytes would read ESC ESC [ A, which is Alt+Up,
  // a single key that does nothing. The decoded EraseLine stays queued while the next key is fed.
  decoder.timeout();
  decoder.feed("\x1b[A");
  EXPECT_EQ(decoder.takeKey(), actionKey(A::EraseLine));
  EXPECT_EQ(decoder.takeKey(), actionKey(A::Bell));
}

// The whole malformed character must be consumed as one key, not one per byte. C0 AF decodes to
// 0x2F, below the 0x80 that two bytes must reach; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80
// gives 0x110000, just past the last code point.
TEST(KeyDecoder, BrokenUtf8DoesNothing) {
  const BytesCase cases[] = {
      {"stray continuation byte", "\x80", actionKey(A::Ignore)},
      {"byte never in UTF-8", "\xff", actionKey(A::Ignore)},
      {"overlong slash", "\xc0\xaf", actionKey(A::Ignore)},
      {"surrogate", "\xed\xa0\x80", actionKey(A::Ignore)},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", actionKey(A::Ignore)},
      {"cut short at the wait", "\xe2\x98", actionKey(A::Ignore)},
  };
  for (const BytesCase& c : cases) expectSingleKey(c.bytes, c.key, c.name);
  // A character cut short by another byte: that byte is its own key.
  EXPECT_EQ(decodeAll("\xc3" "a"), (std::vector<Key>{actionKey(A::Ignore), characterKey('a')}));
  // Two bytes of a three-byte character are dropped as one key, and the 3 that interrupts them
  // still acts as a break.
  EXPECT_EQ(decodeAll("\xe2\x98\x03"), (std::vector<Key>{actionKey(A::Ignore), actionKey(A::Break)}));
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreTheirOwnCodes) {
  EXPECT_EQ(decodeAll("\xe9\x82\xff", false),
            (std::vector<Key>{characterKey(0xE9), characterKey(0x82), characterKey(0xFF)}));
  // The same bytes read as UTF-8 are one broken character and two stray bytes.
  EXPECT_EQ(decodeAll("\xc3\xa9", false), (std::vector<Key>{characterKey(0xC3), characterKey(0xA9)}));
  // The high byte is already settled as a character, but the ESC prefix adds Alt, which turns a
  // settled key into one that does nothing.
  EXPECT_EQ(decodeAll("\x1b\xe9", false), std::vector<Key>{actionKey(A::Ignore)});
}

TEST(KeyDecoder, ResetDropsKeysAndHeldBytes) {
  KeyDecoder decoder(true);
  // Leaves both kinds of state behind: two decoded keys in the queue and an unfinished sequence in
  // the pending bytes.
  decoder.feed("ab\x1b[1;");
  decoder.reset();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::Wait::None);
  // Had the held bytes survived, this would complete ESC [ 1;D and come out as Left instead of a
  // character.
  decoder.feed("D");
  EXPECT_EQ(decoder.takeKey(), characterKey('D'));
}

TEST(KeyDecoder, TypedAheadBurstKeepsEveryKeyInOrder) {
  TerminalKeyboard keyboard;
  // Joins characters, a modified sequence, a control byte and a UTF-8 character with no pause, so
  // each key must end at exactly its last byte for the next one to be read correctly.
  const std::string burst = "12" + keyboard.key(VTERM_KEY_LEFT, kCtrl) + "\x7f" +
                            keyboard.key(VTERM_KEY_END, 0) +
                            keyboard.character(U'\u00E9', 0) + "\r";
  EXPECT_EQ(decodeAll(burst),
            (std::vector<Key>{characterKey('1'), characterKey('2'), actionKey(A::WordLeft),
                              actionKey(A::Backspace), actionKey(A::End), characterKey(0x82),
                              actionKey(A::Enter)}));
}

}  // namespace
}  // namespace torvanel
