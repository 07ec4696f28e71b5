#include "console/line_entry.h"

#include <optional>

#include "common/run_error.h"

namespace torvanel {

namespace {

constexpr FailureSite kEndOfInputSite{0x1B07, 0x06A4};

void showChanges(Console& console, LineEditor& editor) {
  if (const auto change = editor.takeChange()) {
    console.drawEntry(editor.text(), change->from, change->oldLength);
  }
  for (int bells = editor.takeBells(); bells > 0; --bells) console.ringBell();
}

CursorShape cursorShapeFor(const LineEditor& editor) {
  return editor.insertMode() ? CursorShape::Block : CursorShape::Underline;
}

// When no screen shows the entry, a line of plain characters that the input
// already holds needs no editing and no drawing: it is taken whole, and a
// file of answers is read a line at a time instead of a key at a time. The
// text lies in the input's own buffer, without a copy, and is valid until
// the next key is read. nullopt: the line is for the line editor.
std::optional<std::string_view> takeLineWhole(const Console& console, KeyInput& keys) {
  if (console.echoesEntry()) return std::nullopt;
  const std::optional<KeyInput::PlainLine> line = keys.lookAtPlainLine(LineEditor::kMaxLength);
  if (!line) return std::nullopt;
  keys.takeLookedAt(*line);
  return line->text;
}

}  // namespace

std::string_view editLine(Console& console, KeyInput& keys, std::string_view prompt, std::string& edited) {
  console.writeCharacters(prompt);
  console.writeCharacters(kPromptQuestion);
  std::string_view line;
  if (const std::optional<std::string_view> whole = takeLineWhole(console, keys)) {
    line = *whole;
    console.finishEntry(line);
  } else {
    line = editKeys(console, keys, edited);
  }
  console.endEntryLine();
  return line;
}

// Kept out of line: its editor and its strings would otherwise make the
// frame of every entry, and a line taken whole needs none of them.
[[gnu::noinline]] std::string_view editKeys(Console& console, KeyInput& keys, std::string& edited) {
  console.beginEntry();
  LineEditor editor;
  for (;;) {
    const bool keyWaiting = keys.keyWaiting();
    if (editor.hasPending() && !keyWaiting && keys.pauseClosesGroup()) {
      editor.placePending();
      showChanges(console, editor);
    }
    if (!keyWaiting) {
      // About to block: everything so far must be on the screen and in the
      // stream, with the cursor showing where the next character goes.
      console.showEntryCursor(editor.cursor(), cursorShapeFor(editor));
      console.flush();
    }
    const std::optional<Key> key = keys.readKey();
    if (!key) {
      editor.placePending();
      showChanges(console, editor);
      console.showEntryCursor(editor.cursor(), cursorShapeFor(editor));
      console.hideCursor();
      raiseRunError(RunErrorCode::InputPastEndOfFile, kEndOfInputSite);
    }
    console.hideCursor();
    const LineEditor::Outcome outcome = editor.handle(*key);
    showChanges(console, editor);
    switch (outcome) {
      case LineEditor::Outcome::Editing:
        break;
      case LineEditor::Outcome::ToggleKeyLine:
        console.toggleKeyLine();
        break;
      case LineEditor::Outcome::Finished:
        if (keys.lineModeShowsEntry()) {
          console.finishEntryShownByLineMode();
        } else {
          console.finishEntry(editor.text());
        }
        edited = editor.text();
        return edited;
      case LineEditor::Outcome::Break:
        console.showEntryCursor(editor.cursor(), cursorShapeFor(editor));
        console.hideCursor();
        keys.discardTypedAhead();
        breakProgram();
    }
  }
}

}  // namespace torvanel
