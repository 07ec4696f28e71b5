// Any sequence of keys at a prompt: the entry line never holds more than 255
// characters, its cursor stays within the text, and the screen, redrawn after
// every key as the line entry redraws it, shows exactly the text in the
// entry's cells (blanks where a longer text stood) with the cursor at its
// place. The same keys given to the line entry itself leave the same texts
// and the same screen.
//
// Input: byte 0 the prompt's length (0 to 159, so that entries start
// anywhere on a row, at its right edge included), byte 1 the prompt's row
// (1 to 24); then keys: 0xFF a pause (no key waiting), 0xFE and a byte that
// character, 0xE0 onwards an editing key, any other byte the key it stands
// for in an answer file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/line_entry.h"
#include "common/run_error.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_keys.h"

namespace torvanel {
namespace {

using fuzzing::check;

constexpr std::uint8_t kPause = 0xFF;
constexpr int kPromptLengths = 160;
constexpr int kPromptRows = 24;

// The keys of the input; nullopt is a pause.
std::vector<std::optional<Key>> decodeKeys(std::string_view bytes) {
  std::vector<std::optional<Key>> keys;
  while (!bytes.empty()) {
    if (static_cast<std::uint8_t>(bytes[0]) == kPause) {
      keys.emplace_back(std::nullopt);
      bytes.remove_prefix(1);
      continue;
    }
    const auto [key, taken] = fuzzing::keyAt(bytes);
    if (key) keys.push_back(*key);
    bytes.remove_prefix(taken);
  }
  return keys;
}

struct Layout {
  int promptLength;
  int promptRow;
};

// Puts the prompt on the screen as a prompted entry does: the prompt, then "? ".
void writePrompt(Console& console, int length) {
  console.writeCharacters(std::string(static_cast<std::size_t>(length), 'P'));
  console.writeCharacters("? ");
}

// The line entry's loop, step by step, with every promise checked between
// two keys.
class CheckedEntry {
 public:
  CheckedEntry(Console& console, std::string_view input) : console_(console), input_(input) {}

  void begin() {
    editor_ = LineEditor{};
    console_.beginEntry();
    startRow_ = console_.screen().cursorRow();
    startColumn_ = console_.screen().cursorColumn();
    scrollsAtStart_ = console_.screen().scrollCount();
    widest_ = 0;
  }

  LineEditor& editor() { return editor_; }

  void redraw() {
    if (const auto change = editor_.takeChange()) {
      console_.drawEntry(editor_.text(), change->from, change->oldLength);
    }
    for (int bells = editor_.takeBells(); bells > 0; --bells) console_.ringBell();
    widest_ = std::max(widest_, editor_.text().size());
    checkLine();
  }

  void showCursor() {
    console_.showEntryCursor(editor_.cursor(), shape());
    const ScreenModel& screen = console_.screen();
    const auto [row, column] = cellOf(editor_.cursor());
    check(screen.cursorRow() == row && screen.cursorColumn() == column,
          "the cursor stands at its place in the entry", input_);
    check(screen.cursorVisible() && screen.cursorShape() == shape(),
          "the cursor shows the mode while waiting", input_);
  }

 private:
  CursorShape shape() const {
    return editor_.insertMode() ? CursorShape::Block : CursorShape::Underline;
  }

  std::pair<int, int> cellOf(std::size_t position) const {
    const int columns = console_.screen().columns();
    const int scrolled = static_cast<int>(console_.screen().scrollCount() - scrollsAtStart_);
    const int offset = startColumn_ - 1 + static_cast<int>(position);
    return {startRow_ - scrolled + offset / columns, offset % columns + 1};
  }

  void checkLine() {
    const std::string& text = editor_.text();
    check(text.size() <= LineEditor::kMaxLength, "the text holds at most 255 characters", input_);
    check(editor_.cursor() <= text.size(), "the cursor within 0 .. length", input_);
    const ScreenModel& screen = console_.screen();
    for (std::size_t position = 0; position < widest_; ++position) {
      const auto [row, column] = cellOf(position);
      check(row >= 1 && row <= screen.windowBottom(), "the entry stays inside the window", input_);
      const auto shown = position < text.size() ? static_cast<std::uint8_t>(text[position])
                                                : std::uint8_t{' '};
      check(screen.cell(row, column) == shown, "the entry's cells show the text", input_);
    }
  }

  Console& console_;
  std::string_view input_;
  LineEditor editor_;
  int startRow_ = 1;
  int startColumn_ = 1;
  std::uint64_t scrollsAtStart_ = 0;
  std::size_t widest_ = 0;
};

void startPrompt(Console& console, const Layout& layout, bool first) {
  if (first) {
    console.locate(layout.promptRow, 1);
  } else {
    console.writeLineEnd();
  }
  writePrompt(console, layout.promptLength);
}

// Drives the keys through the checked loop; returns the finished lines.
std::vector<std::string> checkedRun(Console& console, const Layout& layout,
                                    const std::vector<std::optional<Key>>& keys,
                                    std::string_view input) {
  std::vector<std::string> lines;
  CheckedEntry entry(console, input);
  startPrompt(console, layout, true);
  entry.begin();
  std::size_t next = 0;
  const auto keyWaiting = [&] { return next < keys.size() && keys[next].has_value(); };
  for (;;) {
    const bool waiting = keyWaiting();
    if (entry.editor().hasPending() && !waiting) {
      entry.editor().placePending();
      entry.redraw();
    }
    if (!waiting) entry.showCursor();
    while (next < keys.size() && !keys[next]) ++next;
    if (next == keys.size()) {
      // The input ends: what was typed is placed and the run ends.
      entry.editor().placePending();
      entry.redraw();
      entry.showCursor();
      console.hideCursor();
      return lines;
    }
    const Key key = *keys[next++];
    console.hideCursor();
    const LineEditor::Outcome outcome = entry.editor().handle(key);
    entry.redraw();
    if (outcome == LineEditor::Outcome::ToggleKeyLine) console.toggleKeyLine();
    if (outcome == LineEditor::Outcome::Break) {
      entry.showCursor();
      console.hideCursor();
      return lines;
    }
    if (outcome == LineEditor::Outcome::Finished) {
      console.finishEntry(entry.editor().text());
      lines.push_back(entry.editor().text());
      startPrompt(console, layout, false);
      entry.begin();
    }
  }
}

// The keys as a keyboard for the line entry itself; a pause is a moment with
// no key waiting.
class KeyScript : public KeyInput {
 public:
  explicit KeyScript(const std::vector<std::optional<Key>>& keys) : keys_(keys) {}
  std::optional<Key> readKey() override {
    while (next_ < keys_.size() && !keys_[next_]) ++next_;
    if (next_ == keys_.size()) return std::nullopt;
    return keys_[next_++];
  }
  bool keyWaiting() override { return next_ < keys_.size() && keys_[next_].has_value(); }
  void discardTypedAhead() override {
    while (keyWaiting()) ++next_;
  }
  void waitForAnyKey() override { readKey(); }

 private:
  const std::vector<std::optional<Key>>& keys_;
  std::size_t next_ = 0;
};

// The same keys through the line entry itself, until the break or the end.
std::vector<std::string> entryRun(Console& console, const Layout& layout,
                                  const std::vector<std::optional<Key>>& keys) {
  KeyScript script(keys);
  std::vector<std::string> lines;
  std::string edited;
  startPrompt(console, layout, true);
  try {
    for (;;) {
      lines.emplace_back(editKeys(console, script, edited));
      startPrompt(console, layout, false);
    }
  } catch (const ProgramEnding&) {
  }
  return lines;
}

bool sameScreen(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= a.rows(); ++row) {
    if (a.rowText(row) != b.rowText(row)) return false;
  }
  return a.cursorRow() == b.cursorRow() && a.cursorColumn() == b.cursorColumn() &&
         a.cursorVisible() == b.cursorVisible();
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvanel;
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Layout layout{data[0] % kPromptLengths, data[1] % kPromptRows + 1};
  const std::vector<std::optional<Key>> keys = decodeKeys(input.substr(2));

  Console checked(ConsoleDevices{});
  const std::vector<std::string> checkedLines = checkedRun(checked, layout, keys, input);
  Console real(ConsoleDevices{});
  const std::vector<std::string> realLines = entryRun(real, layout, keys);
  fuzzing::check(realLines == checkedLines, "the line entry returns the same lines", input);
  fuzzing::check(sameScreen(real.screen(), checked.screen()), "the line entry leaves the same screen",
                 input);
  return 0;
}
