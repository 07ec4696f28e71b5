#include "console/prompted_entry.h"

#include <optional>
#include <utility>

#include "console/item_reader.h"
#include "console/line_entry.h"

namespace torvanel {

namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";

std::string_view faultMessage(ItemFault fault) {
  return fault == ItemFault::Overflow ? "Overflow" : "Type mismatch";
}

// A line carries exactly one item: only blanks may follow it.
bool onlyBlanksFrom(std::string_view line, std::size_t position) {
  return line.find_first_not_of(' ', position) == std::string_view::npos;
}

// Shows the prompt and reads lines until `read` accepts one. `read` returns
// the value, or nullopt with `fault` set when the line is refused.
template <typename Value, typename Reader>
Value prompted(Console& console, KeyInput& keys, std::string_view prompt, Reader read) {
  std::string& edited = console.editedText();
  for (;;) {
    const std::string_view line = editLine(console, keys, prompt, edited);
    ItemFault fault = ItemFault::None;
    if (std::optional<Value> value = read(line, fault)) return *std::move(value);
    console.writeLineEnd();
    if (fault != ItemFault::None) {
      console.writeCharacters(faultMessage(fault));
      console.writeLineEnd();
    }
    console.writeCharacters(kRedoFromStart);
    console.writeLineEnd();
  }
}

}  // namespace

float promptNumber(Console& console, KeyInput& keys, std::string_view prompt) {
  return prompted<float>(console, keys, prompt, [](std::string_view line, ItemFault& fault) {
    return readNumberEntry(line, fault);
  });
}

float promptNumberThenEndLine(Console& console, KeyInput& keys, std::string_view prompt) {
  const float value = promptNumber(console, keys, prompt);
  console.endLine();
  return value;
}

std::string promptText(Console& console, KeyInput& keys, std::string_view prompt) {
  return prompted<std::string>(
      console, keys, prompt,
      [](std::string_view line, ItemFault&) -> std::optional<std::string> {
        TextItem item = parseTextItem(line, 0);
        if (!onlyBlanksFrom(line, item.next)) return std::nullopt;
        return std::move(item.text);
      });
}

}  // namespace torvanel
