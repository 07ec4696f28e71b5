// The entry line being typed: its text, cursor, insert mode and the pending
// group of typed-ahead characters. It is fed one Key at a time and changes only
// its own state; the caller redraws from what `takeChange` reports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/key.h"

namespace torvanel {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  static constexpr std::size_t kPendingLimit = 16;

  enum class Outcome { Editing, Finished, Break, ToggleKeyLine };

  // What the screen must redraw: the text from `from` to its end, and blanks
  // over the cells up to `oldLength` that the text no longer covers.
  struct Change {
    std::size_t from;
    std::size_t oldLength;
  };

  // Acts on one key. A character joins the pending group (the group is
  // placed first when it is full); every other key places the group first.
  Outcome handle(Key key);

  bool hasPending() const { return !pending_.empty(); }
  // Places the pending group at the cursor: inserted or overwriting, refused
  // whole with one bell when the text would pass 255 characters.
  void placePending();

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insertMode() const { return insertMode_; }

  // The change since the last call (merged), if any.
  std::optional<Change> takeChange();
  // Bells rung since the last call.
  int takeBells();

 private:
  void place(const std::string& characters);
  void noteChange(std::size_t from, std::size_t oldLength);
  void eraseAt(std::size_t position);
  void truncateAt(std::size_t position);
  void act(KeyAction action);

  std::string text_;
  std::size_t cursor_ = 0;
  bool insertMode_ = false;
  std::string pending_;
  std::optional<Change> change_;
  int bells_ = 0;
};

}  // namespace torvanel
