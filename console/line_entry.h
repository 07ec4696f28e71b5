// Reading one typed line at the cursor with the line editor.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/line_editor.h"

namespace torvanel {

// When no screen shows the entry, a line of plain characters that the input
// already holds needs no editing and no drawing: it is taken whole, and a
// file of answers is read a line at a time instead of a key at a time. The
// text lies in the input's own buffer, without a copy, and is valid until
// the next key is read. nullopt: the line is for the line editor.
// lookAtLineWhole only looks at such a line, for a caller that takes it
// (KeyInput::takeLookedAt) only once it knows it wants it.
[[gnu::always_inline]] inline std::optional<KeyInput::PlainLine> lookAtLineWhole(const Console& console,
                                                                                const KeyInput& keys) {
  if (console.echoesEntry()) return std::nullopt;
  return keys.lookAtPlainLine(LineEditor::kMaxLength);
}
inline std::optional<std::string_view> takeLineWhole(const Console& console, KeyInput& keys) {
  const std::optional<KeyInput::PlainLine> line = lookAtLineWhole(console, keys);
  if (!line) return std::nullopt;
  keys.takeLookedAt(*line);
  return line->text;
}

// What follows the prompt.
inline constexpr std::string_view kPromptQuestion = "? ";

// The line editor: begins the entry at the cursor and reads the keys one at
// a time until Enter, for a line not taken whole.
std::string_view editKeys(Console& console, KeyInput& keys, std::string& edited);

// The prompt and "? ", the line typed after them and its line end. Reads keys
// until Enter and returns the whole text. The entry is drawn on the screen as
// it is typed; the finished text goes to the stream when the output is
// redirected. Ctrl+C (or byte 3) ends the program with the break report; the
// end of the input ends it with error 62 "Input past end of file".
// The text is valid until the next key is read: it lies in `edited` when the
// line editor made it, or in the input's own buffer when the line was taken
// whole. Defined here and inlined in each prompted entry, so that a line
// taken whole costs no call but the input's.
[[gnu::always_inline]] inline std::string_view editLine(Console& console, KeyInput& keys, std::string_view prompt,
                                                        std::string& edited) {
  if (const std::optional<std::string_view> line = takeLineWhole(console, keys)) {
    console.streamTakenEntry(std::array{prompt, kPromptQuestion}, *line);
    return *line;
  }
  console.writeCharacters(prompt);
  console.writeCharacters(kPromptQuestion);
  const std::string_view line = editKeys(console, keys, edited);
  console.endEntryLine();
  return line;
}

}  // namespace torvanel
