// Reading one typed line at the cursor with the line editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/line_editor.h"

namespace torvanel {

// The line editor's part of editLine: the keys one at a time.
std::string_view editKeys(Console& console, KeyInput& keys, std::string& edited);

// Reads keys until Enter and returns the whole text. The entry is drawn on the
// screen as it is typed; the finished text goes to the stream when the output
// is redirected. Ctrl+C (or byte 3) ends the program with the break report;
// the end of the input ends it with error 62 "Input past end of file".
// The text is valid until the next key is read: it lies in `edited` when the
// line editor made it, or in the input's own buffer when a whole line of
// plain characters was taken from there, without a copy. Defined here, so
// that a line taken whole from a redirected input (nine to a calculation,
// each a few characters) costs no call of its own.
inline std::string_view editLine(Console& console, KeyInput& keys, std::string& edited) {
  console.beginEntry();
  if (!console.echoesEntry()) {
    // Shown nowhere: a line of plain characters needs no editing, and a file
    // of answers is read a line at a time instead of a key at a time.
    if (const std::optional<std::string_view> line = keys.takePlainLine(LineEditor::kMaxLength)) {
      console.finishEntry(*line);
      return *line;
    }
  }
  return editKeys(console, keys, edited);
}

}  // namespace torvanel
