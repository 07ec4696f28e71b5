// Reading one typed line at the cursor with the line editor.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"

namespace torvanel {

// Reads keys until Enter and returns the whole text. The entry is drawn on the
// screen as it is typed; the finished text goes to the stream when the output
// is redirected. Ctrl+C (or byte 3) ends the program with the break report;
// the end of the input ends it with error 62 "Input past end of file".
// The text is valid until the next key is read: it lies in `edited` when the
// line editor made it, or in the input's own buffer when a whole line of
// plain characters was taken from there, without a copy.
std::string_view editLine(Console& console, KeyInput& keys, std::string& edited);

}  // namespace torvanel
