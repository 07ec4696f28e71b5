// Reading one typed line at the cursor with the line editor.
#pragma once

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
inline std::optional<std::string_view> takeLineWhole(const Console& console, KeyInput& keys) {
  if (console.echoesEntry()) return std::nullopt;
  return keys.takePlainLine(LineEditor::kMaxLength);
}

// What follows the prompt.
inline constexpr std::string_view kPromptQuestion = "? ";

// The line editor: begins the entry at the cursor and reads the keys one at
// a time until Enter, for a line not taken whole (editLine). The finished
// text goes to the stream, but not the line end.
std::string_view editKeys(Console& console, KeyInput& keys, std::string& edited);

// The prompt and "? ", the line typed after them and its line end. Reads keys
// until Enter and returns the whole text. The entry is drawn on the screen as
// it is typed; the finished text goes to the stream when the output is
// redirected. Ctrl+C (or byte 3) ends the program with the break report; the
// end of the input ends it with error 62 "Input past end of file".
// The text is valid until the next key is read: it lies in `edited` when the
// line editor made it, or in the input's own buffer when the line was taken
// whole. A line taken whole is written as the line editor writes a finished
// line: the same bytes, without the editing.
inline std::string_view editLine(Console& console, KeyInput& keys, std::string_view prompt,
                                 std::string& edited) {
  console.writeCharacters(prompt);
  console.writeCharacters(kPromptQuestion);
  std::string_view line;
  if (const std::optional<std::string_view> whole = takeLineWhole(console, keys)) {
    line = *whole;
    console.finishEntry(line);
  } else {
    line = editKeys(console, keys, edited);
  }
  console.endEntryLine();
  return line;
}

}  // namespace torvanel
