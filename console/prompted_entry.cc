/*
 * Asks for a text item again and again until one line holds just that, and writes the refusal that
 * number entries share.
 */
#include "console/prompted_entry.h"

#include <optional>
#include <utility>

#include "console/item_reader.h"
#include "console/line_entry.h"

namespace torvanel {

namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";

// Any fault but Overflow reads as a type mismatch, None included, so refuseLine tests for None
// first.
std::string_view faultMessage(ItemFault fault) {
  return fault == ItemFault::Overflow ? "Overflow" : "Type mismatch";
}

// A line carries exactly one item: only blanks may follow it.
bool onlyBlanksFrom(std::string_view line, std::size_t position) {
  return line.find_first_not_of(' ', position) == std::string_view::npos;
}

}  // namespace

void refuseLine(Console& console, ItemFault fault) {
  console.writeLineEnd();
  if (fault != ItemFault::None) {
    console.writeCharacters(faultMessage(fault));
    console.writeLineEnd();
  }
  console.writeCharacters(kRedoFromStart);
  console.writeLineEnd();
}

std::string promptText(Console& console, KeyInput& keys, std::string_view prompt) {
  for (;;) {
    const std::string_view line = editLine(console, keys, prompt, console.editedText());
    TextItem item = parseTextItem(line, 0);
    // For "AB" X the item ends after the closing quote, and the X behind it refuses the line.
    if (onlyBlanksFrom(line, item.next)) return std::move(item.text);
    refuseLine(console, ItemFault::None);
  }
}

}  // namespace torvanel
