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

}  // namespace

// A line typed or edited key by key: a line taken whole needs none of this.
std::string_view editKeys(Console& console, KeyInput& keys, std::string& edited) {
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
