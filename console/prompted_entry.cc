#include "console/prompted_entry.h"

#include <array>
#include <optional>
#include <utility>

#include "console/item_reader.h"
#include "console/line_entry.h"

namespace torvanel {

namespace {

constexpr std::string_view kQuestion = "? ";
constexpr std::string_view kRedoFromStart = "Redo from start";

std::string_view faultMessage(ItemFault fault) {
  return fault == ItemFault::Overflow ? "Overflow" : "Type mismatch";
}

// A line carries exactly one item: only blanks may follow it.
bool onlyBlanksFrom(std::string_view line, std::size_t position) {
  return line.find_first_not_of(' ', position) == std::string_view::npos;
}

// The prompt and "? ", the line typed after them and its line end. Inline
// in each prompted entry: a line taken whole costs no call but the input's.
[[gnu::always_inline]] inline std::string_view askLine(Console& console, KeyInput& keys,
                                                       std::string_view prompt, std::string& edited) {
  if (const std::optional<std::string_view> line = takeLineWhole(console, keys)) {
    console.streamTakenEntry(std::array{prompt, kQuestion}, *line);
    return *line;
  }
  console.writeCharacters(prompt);
  console.writeCharacters(kQuestion);
  const std::string_view line = editKeys(console, keys, edited);
  console.lineEnd();
  return line;
}

// Shows the prompt and reads lines until `read` accepts one. `read` returns
// the value, or nullopt with `fault` set when the line is refused.
template <typename Value, typename Reader>
Value prompted(Console& console, KeyInput& keys, std::string_view prompt, Reader read) {
  std::string& edited = console.editedText();
  for (;;) {
    const std::string_view line = askLine(console, keys, prompt, edited);
    ItemFault fault = ItemFault::None;
    if (std::optional<Value> value = read(line, fault)) return *std::move(value);
    console.lineEnd();
    if (fault != ItemFault::None) {
      console.writeCharacters(faultMessage(fault));
      console.lineEnd();
    }
    console.writeCharacters(kRedoFromStart);
    console.lineEnd();
  }
}

// What is written right after the entry: nothing, or endLine's empty line.
enum class AfterEntry : unsigned char { Nothing, EndLine };

// The general way of a number entry: the line editor, or any line that is
// not a plain number, and the refusals and questions again. Out of line, so
// that the usual entry below needs none of its registers and frame.
[[gnu::noinline]] float promptNumberGenerally(Console& console, KeyInput& keys, std::string_view prompt,
                                              AfterEntry after) {
  const float value =
      prompted<float>(console, keys, prompt, [](std::string_view line, ItemFault& fault) -> std::optional<float> {
        const NumberItem item = parseNumberItem(line, 0);
        fault = item.fault;
        if (fault != ItemFault::None || !onlyBlanksFrom(line, item.next)) return std::nullopt;
        return item.value;
      });
  if (after == AfterEntry::EndLine) console.endLine();
  return value;
}

// A redirected run's usual entry: a line the input holds whole that is a
// plain number, with room for it in the stream block. It is only looked at
// until it is known to be accepted, and then written and taken, so that any
// other line goes the general way from the start, exactly as if this path
// were not there. This path makes no call but the tail call of the general
// way: it needs no frame and saves no registers. An entry taken whole ends
// at column 1, where endLine writes one more line end: on the stream, that
// goes with the entry's own bytes.
template <AfterEntry kAfter>
[[gnu::always_inline]] inline float promptNumberAfter(Console& console, KeyInput& keys, std::string_view prompt) {
  constexpr bool kEndsLine = kAfter == AfterEntry::EndLine;
  if (!console.echoesEntry() && (!kEndsLine || console.endLineIsStreamLineEnd())) {
    if (const std::optional<KeyInput::PlainLine> line = keys.lookAtPlainLine(LineEditor::kMaxLength)) {
      const std::optional<float> value = readPlainNumberLine(line->text);
      constexpr std::string_view kAfterBytes = kEndsLine ? kStreamLineEnd : std::string_view();
      if (value && console.streamShortTakenEntry(std::array{prompt, kQuestion}, line->text, kAfterBytes)) {
        keys.takeLookedAt(*line);
        return *value;
      }
    }
  }
  return promptNumberGenerally(console, keys, prompt, kAfter);
}

}  // namespace

// Flattened: the plain reader is inlined here (with link-time optimization,
// across the files), so that the usual entry makes no call.
[[gnu::flatten]] float promptNumber(Console& console, KeyInput& keys, std::string_view prompt) {
  return promptNumberAfter<AfterEntry::Nothing>(console, keys, prompt);
}

[[gnu::flatten]] float promptNumberThenEndLine(Console& console, KeyInput& keys, std::string_view prompt) {
  return promptNumberAfter<AfterEntry::EndLine>(console, keys, prompt);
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
