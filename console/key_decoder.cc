#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "console/cp437.h"

namespace torvanel {

namespace {

constexpr std::uint8_t kEscape = 0x1B;

// Modifier bits, as the parameter m - 1 carries them.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;  // sent by some terminals for Alt

// The keys that arrive as sequences (and the few plain bytes that CSI u
// forms name), before their modifiers are applied.
enum class NamedKey : std::uint8_t {
  Up, Down, Left, Right, Home, End, Insert, Delete, PageUp, PageDown,
  Function,         // F1 to F12
  ShiftedFunction,  // F13 to F20: what Shift+F1.. sends on some terminals
  Tab, Enter, Escape, Backspace,
  Begin,            // the keypad's 5
};
constexpr std::size_t kNamedKeyCount = static_cast<std::size_t>(NamedKey::Begin) + 1;

// What a named key does plain, with Shift, with Ctrl and with Alt. Shift
// leaves the PC's cursor keys as they are; Alt makes them keys without a use.
// One row per named key, in the order of NamedKey, so that a key is its own
// index into the table.
struct NamedKeyActions {
  NamedKey key;
  KeyAction plain, shift, ctrl, alt;
};

using A = KeyAction;
constexpr auto kNamedKeyActions = std::to_array<NamedKeyActions>({
    {NamedKey::Up, A::Bell, A::Bell, A::Ignore, A::Ignore},
    {NamedKey::Down, A::Bell, A::Bell, A::Ignore, A::Ignore},
    {NamedKey::Left, A::Left, A::Left, A::WordLeft, A::Ignore},
    {NamedKey::Right, A::Right, A::Right, A::WordRight, A::Ignore},
    {NamedKey::Home, A::Home, A::Home, A::Bell, A::Ignore},
    {NamedKey::End, A::End, A::End, A::EraseToEnd, A::Ignore},
    {NamedKey::Insert, A::ToggleInsert, A::ToggleInsert, A::Ignore, A::Ignore},
    {NamedKey::Delete, A::Delete, A::Delete, A::Ignore, A::Ignore},
    {NamedKey::PageUp, A::Bell, A::Bell, A::Bell, A::Ignore},
    {NamedKey::PageDown, A::Bell, A::Bell, A::Bell, A::Ignore},
    {NamedKey::Function, A::Ignore, A::Bell, A::Bell, A::Bell},
    {NamedKey::ShiftedFunction, A::Bell, A::Bell, A::Bell, A::Bell},
    {NamedKey::Tab, A::Tab, A::Bell, A::Ignore, A::Ignore},
    {NamedKey::Enter, A::Enter, A::Enter, A::LineFeed, A::Ignore},
    {NamedKey::Escape, A::EraseLine, A::EraseLine, A::Ignore, A::Ignore},
    {NamedKey::Backspace, A::Backspace, A::Backspace, A::Backspace, A::Ignore},
    {NamedKey::Begin, A::Ignore, A::Ignore, A::Ignore, A::Ignore},
});

constexpr bool everyKeyAtItsIndex() {
  for (std::size_t i = 0; i < kNamedKeyActions.size(); ++i) {
    if (static_cast<std::size_t>(kNamedKeyActions[i].key) != i) return false;
  }
  return true;
}
static_assert(kNamedKeyActions.size() == kNamedKeyCount, "a row for every named key");
static_assert(everyKeyAtItsIndex(), "the rows in the order of NamedKey");

// One decoded key press before its meaning is looked up: a named key, a
// typed character (a Unicode code point; control bytes included), or a key
// whose meaning is already settled (an unknown sequence, a raw 8-bit code).
struct Press {
  enum class Kind : std::uint8_t { Named, Character, Settled };
  Kind kind = Kind::Settled;
  NamedKey named = NamedKey::Begin;
  char32_t character = 0;
  Key settled = actionKey(KeyAction::Ignore);
  unsigned modifiers = 0;
};

Press namedPress(NamedKey key, unsigned modifiers = 0) {
  Press press;
  press.kind = Press::Kind::Named;
  press.named = key;
  press.modifiers = modifiers;
  return press;
}

Press characterPress(char32_t character, unsigned modifiers = 0) {
  Press press;
  press.kind = Press::Kind::Character;
  press.character = character;
  press.modifiers = modifiers;
  return press;
}

Press settledPress(Key key) {
  Press press;
  press.settled = key;
  return press;
}

const Press kNothing = settledPress(actionKey(KeyAction::Ignore));

// The outcome of looking at the start of the pending bytes.
struct Parse {
  bool complete = false;
  Press press;
  std::size_t length = 0;
};

Parse needMore() { return Parse{}; }
Parse parsed(Press press, std::size_t length) { return Parse{true, press, length}; }

// ---- Sequence tables: {final byte, key, implied modifiers} ----

struct FinalKey {
  char finalByte;
  NamedKey key;
  unsigned modifiers;
};

// CSI forms that end in a letter: `CSI A`, `CSI 1;5D`, rxvt's Shift+arrows.
constexpr auto kCsiFinalKeys = std::to_array<FinalKey>({
    {'A', NamedKey::Up, 0},       {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},     {'F', NamedKey::End, 0},
    {'E', NamedKey::Begin, 0},    {'G', NamedKey::Begin, 0},
    {'P', NamedKey::Function, 0}, {'Q', NamedKey::Function, 0},
    {'R', NamedKey::Function, 0}, {'S', NamedKey::Function, 0},
    {'Z', NamedKey::Tab, kShift},
    {'a', NamedKey::Up, kShift},  {'b', NamedKey::Down, kShift},
    {'c', NamedKey::Right, kShift}, {'d', NamedKey::Left, kShift},
});

// SS3 forms: application-mode cursor keys, F1 to F4, rxvt's Ctrl+arrows.
constexpr auto kSs3FinalKeys = std::to_array<FinalKey>({
    {'A', NamedKey::Up, 0},       {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},     {'F', NamedKey::End, 0},
    {'E', NamedKey::Begin, 0},    {'M', NamedKey::Enter, 0},
    {'P', NamedKey::Function, 0}, {'Q', NamedKey::Function, 0},
    {'R', NamedKey::Function, 0}, {'S', NamedKey::Function, 0},
    {'a', NamedKey::Up, kCtrl},   {'b', NamedKey::Down, kCtrl},
    {'c', NamedKey::Right, kCtrl}, {'d', NamedKey::Left, kCtrl},
});

// The keypad in application mode: SS3 and the key's own character.
constexpr std::string_view kSs3KeypadFinals = "jklmnopqrstuvwxyX";
constexpr std::string_view kSs3KeypadCharacters = "*+,-./0123456789=";

// `CSI n ~` forms: editing keys in the xterm, tmux, screen, linux and rxvt
// numbering, and the function keys.
struct NumberKey {
  int number;
  NamedKey key;
};

constexpr auto kTildeKeys = std::to_array<NumberKey>({
    {1, NamedKey::Home},     {2, NamedKey::Insert},  {3, NamedKey::Delete},
    {4, NamedKey::End},      {5, NamedKey::PageUp},  {6, NamedKey::PageDown},
    {7, NamedKey::Home},     {8, NamedKey::End},
    {11, NamedKey::Function}, {12, NamedKey::Function}, {13, NamedKey::Function},
    {14, NamedKey::Function}, {15, NamedKey::Function}, {17, NamedKey::Function},
    {18, NamedKey::Function}, {19, NamedKey::Function}, {20, NamedKey::Function},
    {21, NamedKey::Function}, {23, NamedKey::Function}, {24, NamedKey::Function},
    {25, NamedKey::ShiftedFunction}, {26, NamedKey::ShiftedFunction},
    {28, NamedKey::ShiftedFunction}, {29, NamedKey::ShiftedFunction},
    {31, NamedKey::ShiftedFunction}, {32, NamedKey::ShiftedFunction},
    {33, NamedKey::ShiftedFunction}, {34, NamedKey::ShiftedFunction},
});

// rxvt marks modifiers on `CSI n ~` keys by the final byte instead.
struct FinalModifier {
  char finalByte;
  unsigned modifiers;
};
constexpr auto kTildeFinals = std::to_array<FinalModifier>({
    {'~', 0}, {'^', kCtrl}, {'$', kShift}, {'@', kCtrl | kShift},
});

// The keys that CSI u forms name by their code point.
constexpr auto kCodePointKeys = std::to_array<NumberKey>({
    {13, NamedKey::Enter}, {9, NamedKey::Tab}, {27, NamedKey::Escape},
    {127, NamedKey::Backspace}, {8, NamedKey::Backspace},
});

// The Linux console's F1 to F5: ESC [ [ A to E.
constexpr std::string_view kLinuxFunctionFinals = "ABCDE";

// ---- Meaning of a press ----

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// A character from the terminal without modifiers. NUL is what Ctrl+2 and
// Ctrl+Space send; Backspace sends 127 on most terminals and 8 on some.
Key plainCharacterKey(char32_t c) {
  if (c == 0) return actionKey(KeyAction::Bell);
  if (c == 8 || c == 127) return actionKey(KeyAction::Backspace);
  if (c < 128) return keyForByte(static_cast<std::uint8_t>(c));
  const auto code = cp437FromCodePoint(c);
  // A glyph of a control code that is an editing key cannot be typed in.
  if (!code || keyForByte(*code) != characterKey(*code)) return actionKey(KeyAction::Bell);
  return characterKey(*code);
}

// Ctrl with a character, as CSI u forms report it: the control code of a
// letter or of [ \ ] ^ _ @, and the bell for Ctrl+2, Ctrl+6 and Ctrl+-.
Key ctrlCharacterKey(char32_t c) {
  constexpr std::string_view kControlPunctuation = "@[\\]^_";
  constexpr std::string_view kBellCharacters = "26- ";
  if (isAsciiLetter(c) || (c < 128 && kControlPunctuation.find(static_cast<char>(c)) !=
                                          std::string_view::npos)) {
    return plainCharacterKey(c & 0x1F);
  }
  if (c < 128 && kBellCharacters.find(static_cast<char>(c)) != std::string_view::npos) {
    return actionKey(KeyAction::Bell);
  }
  return actionKey(KeyAction::Ignore);
}

// Alt with a letter, a digit, - or = rings the bell; with anything else it
// gives no character and does nothing.
Key altCharacterKey(char32_t c) {
  if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '=') {
    return actionKey(KeyAction::Bell);
  }
  return actionKey(KeyAction::Ignore);
}

Key namedKey(NamedKey key, unsigned modifiers) {
  const NamedKeyActions& entry = kNamedKeyActions[static_cast<std::size_t>(key)];
  if ((modifiers & kAlt) != 0) return actionKey(entry.alt);
  if ((modifiers & kCtrl) != 0) return actionKey(entry.ctrl);
  if ((modifiers & kShift) != 0) return actionKey(entry.shift);
  return actionKey(entry.plain);
}

Key keyForPress(const Press& press) {
  switch (press.kind) {
    case Press::Kind::Named:
      return namedKey(press.named, press.modifiers);
    case Press::Kind::Character:
      if ((press.modifiers & kAlt) != 0) {
        return (press.modifiers & kCtrl) != 0 ? actionKey(KeyAction::Ignore)
                                              : altCharacterKey(press.character);
      }
      if ((press.modifiers & kCtrl) != 0) return ctrlCharacterKey(press.character);
      return plainCharacterKey(press.character);
    case Press::Kind::Settled:
      break;
  }
  return (press.modifiers & kAlt) != 0 ? actionKey(KeyAction::Ignore) : press.settled;
}

// ---- Parameters ----

// The numbers of a parameter string "1;5" (a sub-parameter after ':' is
// dropped; an empty field is 0).
std::vector<int> parameterNumbers(std::string_view params) {
  std::vector<int> numbers{0};
  bool inSubParameter = false;
  for (char c : params) {
    if (c == ';') {
      numbers.push_back(0);
      inSubParameter = false;
    } else if (c == ':') {
      inSubParameter = true;
    } else if (isAsciiDigit(static_cast<unsigned char>(c)) && !inSubParameter) {
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 0xFFFFF);
    }
  }
  return numbers;
}

unsigned modifiersOf(int parameter) {
  if (parameter <= 1) return 0;
  unsigned bits = static_cast<unsigned>(parameter - 1);
  if ((bits & kMeta) != 0) bits |= kAlt;
  return bits & (kShift | kAlt | kCtrl);
}

bool isPrivate(std::string_view params) {
  return !params.empty() && params.front() >= '<' && params.front() <= '?';
}

template <typename Table>
const FinalKey* findFinal(const Table& table, char finalByte) {
  const auto* found = std::find_if(table.begin(), table.end(),
                                   [finalByte](const FinalKey& e) { return e.finalByte == finalByte; });
  return found == table.end() ? nullptr : found;
}

template <typename Table>
const NumberKey* findNumber(const Table& table, int number) {
  const auto* found = std::find_if(table.begin(), table.end(),
                                   [number](const NumberKey& e) { return e.number == number; });
  return found == table.end() ? nullptr : found;
}

// `CSI n ~` (and rxvt's ^ $ @), xterm's `CSI 27;m;c ~` for a modified
// character.
Press tildePress(const std::vector<int>& numbers, unsigned finalModifiers) {
  const unsigned modifiers = (numbers.size() > 1 ? modifiersOf(numbers[1]) : 0) | finalModifiers;
  if (numbers[0] == 27 && numbers.size() > 2) {
    const auto* named = findNumber(kCodePointKeys, numbers[2]);
    if (named != nullptr) return namedPress(named->key, modifiers);
    return characterPress(static_cast<char32_t>(numbers[2]), modifiers);
  }
  const NumberKey* key = findNumber(kTildeKeys, numbers[0]);
  return key == nullptr ? kNothing : namedPress(key->key, modifiers);
}

// `CSI c;m u`: a character or a named key with any modifiers.
Press codePointPress(const std::vector<int>& numbers) {
  const unsigned modifiers = numbers.size() > 1 ? modifiersOf(numbers[1]) : 0;
  const auto* named = findNumber(kCodePointKeys, numbers[0]);
  if (named != nullptr) return namedPress(named->key, modifiers);
  if (numbers[0] <= 0 || numbers[0] > 0x10FFFF) return kNothing;
  return characterPress(static_cast<char32_t>(numbers[0]), modifiers);
}

Press csiPress(std::string_view params, char finalByte) {
  if (isPrivate(params)) return kNothing;
  const std::vector<int> numbers = parameterNumbers(params);
  for (const FinalModifier& tilde : kTildeFinals) {
    if (finalByte == tilde.finalByte) return tildePress(numbers, tilde.modifiers);
  }
  if (finalByte == 'u') return codePointPress(numbers);
  const FinalKey* key = findFinal(kCsiFinalKeys, finalByte);
  if (key == nullptr) return kNothing;
  const unsigned modifiers = numbers.size() > 1 ? modifiersOf(numbers[1]) : 0;
  return namedPress(key->key, key->modifiers | modifiers);
}

Press ss3Press(std::string_view params, char finalByte) {
  // Some terminals put the modifier alone after SS3 ("ESC O 5 P").
  const std::vector<int> numbers = parameterNumbers(params);
  const unsigned modifiers = params.empty() ? 0 : modifiersOf(numbers.back());
  const FinalKey* key = findFinal(kSs3FinalKeys, finalByte);
  if (key != nullptr) return namedPress(key->key, key->modifiers | modifiers);
  const std::size_t keypad = kSs3KeypadFinals.find(finalByte);
  if (keypad == std::string_view::npos) return kNothing;
  return characterPress(static_cast<unsigned char>(kSs3KeypadCharacters[keypad]), modifiers);
}

// ---- Byte level ----

bool isParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

class Parser {
 public:
  Parser(bool utf8, bool final) : utf8_(utf8), final_(final) {}

  Parse one(std::string_view bytes) const {
    const std::uint8_t first = byteAt(bytes, 0);
    if (first == kEscape) return escape(bytes);
    if (first >= 0x80) {
      if (utf8_) return utf8Character(bytes);
      return parsed(settledPress(characterKey(first)), 1);
    }
    return parsed(characterPress(first), 1);
  }

 private:
  // After ESC: a CSI, an SS3, or Alt with whatever key follows.
  Parse escape(std::string_view bytes) const {
    if (bytes.size() == 1) return final_ ? parsed(namedPress(NamedKey::Escape), 1) : needMore();
    const std::uint8_t second = byteAt(bytes, 1);
    if (second == '[' || second == 'O') return introduced(bytes, second);
    Parse rest = one(bytes.substr(1));
    if (!rest.complete) return rest;
    rest.press.modifiers |= kAlt;
    rest.length += 1;
    return rest;
  }

  Parse introduced(std::string_view bytes, std::uint8_t introducer) const {
    if (bytes.size() == 2) {
      // Nothing came after ESC [ or ESC O: it was Alt with [ or O.
      return final_ ? parsed(characterPress(introducer, kAlt), 2) : needMore();
    }
    if (introducer == '[' && byteAt(bytes, 2) == '[') return linuxFunction(bytes);
    return sequence(bytes, introducer);
  }

  Parse linuxFunction(std::string_view bytes) const {
    if (bytes.size() == 3) return final_ ? parsed(kNothing, 3) : needMore();
    const std::uint8_t last = byteAt(bytes, 3);
    if (!isFinalByte(last)) return parsed(kNothing, 3);
    const bool known = kLinuxFunctionFinals.find(static_cast<char>(last)) != std::string_view::npos;
    return parsed(known ? namedPress(NamedKey::Function) : kNothing, 4);
  }

  // Parameters, intermediates, then a final byte. A byte that cannot be part
  // of a sequence ends it unfinished: the sequence does nothing and that byte
  // is read again as a key of its own (a Ctrl+C stays a break).
  Parse sequence(std::string_view bytes, std::uint8_t introducer) const {
    const bool csi = introducer == '[';
    std::size_t i = 2;
    for (; i < bytes.size(); ++i) {
      const std::uint8_t b = byteAt(bytes, i);
      const bool paramsOnly = i == 2 || isParameterByte(byteAt(bytes, i - 1));
      // rxvt ends Shift+Home and the like with '$'.
      if (csi && b == '$' && paramsOnly && !isPrivate(bytes.substr(2))) break;
      if (isFinalByte(b)) break;
      if (!isParameterByte(b) && !(csi && isIntermediateByte(b))) return parsed(kNothing, i);
    }
    if (i == bytes.size()) return final_ ? parsed(kNothing, i) : needMore();
    const std::string_view params = bytes.substr(2, i - 2);
    const char finalByte = bytes[i];
    return parsed(csi ? csiPress(params, finalByte) : ss3Press(params, finalByte), i + 1);
  }

  Parse utf8Character(std::string_view bytes) const {
    const std::uint8_t lead = byteAt(bytes, 0);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return parsed(kNothing, 1);
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      if (i == bytes.size()) return final_ ? parsed(kNothing, i) : needMore();
      const std::uint8_t b = byteAt(bytes, i);
      if ((b & 0xC0) != 0x80) return parsed(kNothing, i);
      cp = (cp << 6) | (b & 0x3F);
    }
    constexpr std::array<char32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    const bool valid = cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    return parsed(valid ? characterPress(cp) : kNothing, length);
  }

  bool utf8_;
  bool final_;
};

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (skipping_) {
      skipByte(byte);
      continue;
    }
    pending_.push_back(c);
    drain(false);
  }
}

void KeyDecoder::timeout() {
  skipping_ = false;
  drain(true);
}

void KeyDecoder::drain(bool final) {
  const Parser parser(utf8_, final);
  while (!pending_.empty()) {
    const Parse parse = parser.one(pending_);
    if (!parse.complete) {
      if (pending_.size() >= kMaxSequence) {
        // Endless parameters: give the sequence up and pass over the rest
        // of it up to its final byte.
        keys_.push_back(actionKey(KeyAction::Ignore));
        pending_.clear();
        skipping_ = true;
      }
      return;
    }
    keys_.push_back(keyForPress(parse.press));
    pending_.erase(0, parse.length);
  }
}

void KeyDecoder::skipByte(std::uint8_t byte) {
  if (isParameterByte(byte) || isIntermediateByte(byte)) return;
  skipping_ = false;
  if (isFinalByte(byte)) return;
  feed(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

std::optional<Key> KeyDecoder::takeKey() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyDecoder::Wait KeyDecoder::pendingWait() const {
  if (skipping_) return Wait::Sequence;
  if (pending_.empty()) return Wait::None;
  const bool onlyEscapes = pending_.find_first_not_of(static_cast<char>(kEscape)) == std::string::npos;
  return onlyEscapes ? Wait::Escape : Wait::Sequence;
}

int KeyDecoder::pendingWaitMs() const {
  switch (pendingWait()) {
    case Wait::None:
      return -1;
    case Wait::Escape:
      return kEscapeWaitMs;
    case Wait::Sequence:
      return kSequenceWaitMs;
  }
  return -1;
}

void KeyDecoder::reset() {
  pending_.clear();
  skipping_ = false;
  keys_.clear();
}

}  // namespace torvanel
