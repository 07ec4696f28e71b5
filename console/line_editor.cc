/*
 * Turns single keys into edits of one line of text. Typed characters first collect in a pending
 * group, and every other key places that group before it acts, so an edit always works on text
 * that includes the typing so far. Changes to the text merge into one record until takeChange
 * hands it out, and bells add up until takeBells. The cursor stays between 0 and the text's
 * length, which the insert, replace and erase calls rely on.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <utility>

namespace torvanel {

namespace {

constexpr std::size_t kTabStop = 8;

// Word moves know only ASCII letters and digits.
bool isWordCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
         (code >= 'a' && code <= 'z');
}

}  // namespace

LineEditor::Outcome LineEditor::handle(Key key) {
  if (key.action == KeyAction::Character) {
    if (pending_.size() == kPendingLimit) placePending();
    pending_ += static_cast<char>(key.character);
    return Outcome::Editing;
  }
  // The group goes in before insert mode can switch off, so characters typed in insert mode are
  // inserted even when the next key, such as Left, ends that mode.
  placePending();
  if (keySwitchesInsertOff(key.action)) insertMode_ = false;
  switch (key.action) {
    case KeyAction::Enter:
      cursor_ = text_.size();
      return Outcome::Finished;
    case KeyAction::Break:
      cursor_ = text_.size();
      return Outcome::Break;
    case KeyAction::ToggleKeyLine:
      return Outcome::ToggleKeyLine;
    default:
      act(key.action);
      return Outcome::Editing;
  }
}

void LineEditor::act(KeyAction action) {
  switch (action) {
    case KeyAction::Backspace:
      // At position 0 Backspace takes the character under the cursor.
      if (cursor_ > 0) {
        --cursor_;
        eraseAt(cursor_);
      } else if (!text_.empty()) {
        eraseAt(0);
      }
      break;
    case KeyAction::Delete:
      if (cursor_ < text_.size()) eraseAt(cursor_);
      break;
    case KeyAction::EraseLine:
      cursor_ = 0;
      truncateAt(0);
      break;
    case KeyAction::EraseToEnd:
      truncateAt(cursor_);
      break;
    case KeyAction::Home:
      cursor_ = 0;
      break;
    case KeyAction::End:
      cursor_ = text_.size();
      break;
    case KeyAction::Left:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyAction::Right:
      // At the end of the text Right types a blank.
      if (cursor_ < text_.size()) {
        ++cursor_;
      } else {
        // The blank waits in pending_ like a typed character, so a full line refuses it only when
        // the group is placed.
        pending_ += ' ';
      }
      break;
    // Separators are skipped first, then the word: from the end of "AB CD..EF" the cursor goes
    // from 9 to 7, then to 3.
    case KeyAction::WordLeft:
      while (cursor_ > 0 && !isWordCharacter(text_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && isWordCharacter(text_[cursor_ - 1])) --cursor_;
      break;
    case KeyAction::WordRight:
      while (cursor_ < text_.size() && isWordCharacter(text_[cursor_])) ++cursor_;
      while (cursor_ < text_.size() && !isWordCharacter(text_[cursor_])) ++cursor_;
      break;
    case KeyAction::ToggleInsert:
      insertMode_ = !insertMode_;
      break;
    case KeyAction::Tab:
      // Blanks up to the next multiple of 8, counted from the entry's start.
      place(std::string(kTabStop - cursor_ % kTabStop, ' '));
      break;
    case KeyAction::Bell:
      ++bells_;
      break;
    default:  // LineFeed, Ignore: nothing
      break;
  }
}

void LineEditor::placePending() {
  if (pending_.empty()) return;
  // The group is emptied before it is placed, so a refused group is dropped and not tried again.
  const std::string group = std::exchange(pending_, {});
  place(group);
}

void LineEditor::place(const std::string& characters) {
  // Overwriting lengthens the text only where it runs past the end: 3 characters at cursor 2 of a
  // 3-character text give 5.
  const std::size_t newLength = insertMode_
                                    ? text_.size() + characters.size()
                                    : std::max(text_.size(), cursor_ + characters.size());
  if (newLength > kMaxLength) {
    ++bells_;
    return;
  }
  const std::size_t oldLength = text_.size();
  if (insertMode_) {
    text_.insert(cursor_, characters);
  } else {
    text_.replace(cursor_, std::min(characters.size(), text_.size() - cursor_), characters);
  }
  noteChange(cursor_, oldLength);
  cursor_ += characters.size();
}

void LineEditor::eraseAt(std::size_t position) {
  const std::size_t oldLength = text_.size();
  text_.erase(position, 1);
  noteChange(position, oldLength);
}

void LineEditor::truncateAt(std::size_t position) {
  const std::size_t oldLength = text_.size();
  // Without this return, a cut at the end would be recorded as a change, and a position past the
  // end would make resize lengthen the text.
  if (position >= oldLength) return;
  text_.resize(position);
  noteChange(position, oldLength);
}

void LineEditor::noteChange(std::size_t from, std::size_t oldLength) {
  if (change_) {
    // The screen still shows the text as it was at the first change since
    // the last redraw: that length is the one whose cells may need blanking.
    change_->from = std::min(change_->from, from);
  } else {
    change_ = Change{from, oldLength};
  }
}

std::optional<LineEditor::Change> LineEditor::takeChange() {
  return std::exchange(change_, std::nullopt);
}

int LineEditor::takeBells() {
  return std::exchange(bells_, 0);
}

}  // namespace torvanel
