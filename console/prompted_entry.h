// Prompted entries: the prompt and "? ", one typed line, one item. A line that
// does not hold exactly one valid item is refused ("Redo from start", after
// "Overflow" or "Type mismatch" where the item reader found one) and asked
// again, so the caller always gets a valid value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"
#include "console/item_reader.h"
#include "console/line_entry.h"

namespace torvanel {

// What is written right after the entry: nothing, or endLine's empty line.
enum class AfterEntry : unsigned char { Nothing, EndLine };

// A number entry the general way: the line editor, or any line that is not
// a plain number, and the refusals and questions again.
float promptNumberGenerally(Console& console, KeyInput& keys, std::string_view prompt, AfterEntry after);

// A redirected run's usual entry: a line the input holds whole that is a
// plain number, with room for it in the stream block. It is only looked at
// until it is known to be accepted, and then written and taken, so that any
// other line goes the general way from the start, exactly as if this path
// were not there. An entry taken whole ends at column 1, where endLine
// writes one more line end: on the stream, that goes with the entry's own
// bytes. Inlined where the entry is asked for: there the prompt is a
// constant of known length, and the path needs no call and no frame of its
// own (nine entries to a calculation).
template <AfterEntry kAfter>
[[gnu::always_inline]] inline float promptNumberAfter(Console& console, KeyInput& keys, std::string_view prompt) {
  if (const std::optional<KeyInput::PlainLine> line = lookAtLineWhole(console, keys)) {
    const std::optional<float> value = readPlainNumberLine(line->text);
    constexpr std::string_view kAfterBytes = kAfter == AfterEntry::EndLine ? kStreamLineEnd : std::string_view();
    if (value && console.streamShortTakenEntry(std::array{prompt, kPromptQuestion}, line->text, kAfterBytes)) {
      keys.takeLookedAt(*line);
      return *value;
    }
  }
  return promptNumberGenerally(console, keys, prompt, kAfter);
}

[[gnu::always_inline]] inline float promptNumber(Console& console, KeyInput& keys, std::string_view prompt) {
  return promptNumberAfter<AfterEntry::Nothing>(console, keys, prompt);
}
// The same, and then console.endLine(): the empty line after most entries.
[[gnu::always_inline]] inline float promptNumberThenEndLine(Console& console, KeyInput& keys,
                                                            std::string_view prompt) {
  return promptNumberAfter<AfterEntry::EndLine>(console, keys, prompt);
}

std::string promptText(Console& console, KeyInput& keys, std::string_view prompt);

}  // namespace torvanel
