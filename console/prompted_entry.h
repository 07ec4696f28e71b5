// Prompted entries: the prompt and "? ", one typed line, one item. A line that
// does not hold exactly one valid item is refused ("Redo from start", after
// "Overflow" or "Type mismatch" where the item reader found one) and asked
// again, so the caller always gets a valid value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/item_reader.h"
#include "console/line_entry.h"

namespace torvanel {

// A refused line: an empty line, the fault's message where the item reader
// found one, and "Redo from start".
void refuseLine(Console& console, ItemFault fault);

// A number entry: the prompt, a line, and the refusals and questions again
// until the line holds one number.
inline float promptNumber(Console& console, KeyInput& keys, std::string_view prompt) {
  for (;;) {
    const std::string_view line = editLine(console, keys, prompt, console.editedText());
    ItemFault fault = ItemFault::None;
    if (const std::optional<float> value = readNumberEntry(line, fault)) return *value;
    refuseLine(console, fault);
  }
}
// The same, and then console.endLine(): the empty line after most entries.
inline float promptNumberThenEndLine(Console& console, KeyInput& keys, std::string_view prompt) {
  const float value = promptNumber(console, keys, prompt);
  console.endLine();
  return value;
}

std::string promptText(Console& console, KeyInput& keys, std::string_view prompt);

}  // namespace torvanel
