// Reading one typed line at the cursor with the line editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/line_editor.h"

namespace torvanel {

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
std::string_view editLine(Console& console, KeyInput& keys, std::string_view prompt, std::string& edited);

}  // namespace torvanel
