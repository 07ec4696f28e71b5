// Any bytes read as one text item (the horse identifier): the text is a piece
// of the line itself, `next` stays within the line, and what lies between
// them is what the reader was allowed to pass over.
//
// Input: the first byte chooses the start position (below 128: the start of
// the line), the other bytes are the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/item_reader.h"
#include "fuzz/fuzz_check.h"

namespace torvanel {
namespace {

using fuzzing::check;

bool onlyBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

void checkItem(std::string_view line, std::size_t position, std::string_view input) {
  const TextItem item = parseTextItem(line, position);
  check(item.next >= position && item.next <= line.size(), "next within the line", input);
  check(item.text.size() <= line.size() - position, "the text is no longer than the line", input);

  std::size_t start = position;
  while (start < line.size() && line[start] == ' ') ++start;
  const bool quoted = start < line.size() && line[start] == '"';
  if (quoted) {
    // «"AB CD"»: everything after the quote up to the next one, or to the end.
    const std::size_t textEnd = start + 1 + item.text.size();
    check(textEnd <= line.size() && line.substr(start + 1, item.text.size()) == item.text,
          "a quoted text is the characters after the quote", input);
    check(item.text.find('"') == std::string::npos, "a quoted text holds no quote", input);
    check(textEnd == line.size() ? item.next == line.size()
                                 : line[textEnd] == '"' && item.next == textEnd + 1,
          "a quoted text ends at its closing quote or the end of the line", input);
    return;
  }
  // Unquoted: up to the first comma or the end, trailing blanks dropped.
  check(line.substr(start, item.text.size()) == item.text,
        "an unquoted text is the characters from the first non-blank", input);
  check(item.text.find(',') == std::string::npos, "an unquoted text holds no comma", input);
  check(item.text.empty() || (item.text.front() != ' ' && item.text.back() != ' '),
        "an unquoted text has no blanks at either end", input);
  check(item.next == line.size() || line[item.next] == ',',
        "an unquoted text stops at a comma or the end of the line", input);
  check(item.next >= start + item.text.size() &&
            onlyBlanks(line.substr(start + item.text.size(), item.next - start - item.text.size())),
        "only blanks between an unquoted text and its stop", input);
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvanel::fuzzing::fuzzItemAt(data, size, torvanel::checkItem);
  return 0;
}
