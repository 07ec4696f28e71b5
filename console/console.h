// The text screen through which the program shows every line of its dialogue,
// or, when the standard output is not a terminal, the byte stream that takes
// the screen's place (each line end written as CR LF, a column of its own).
//
// Print items follow one set of rules on both: an item that does not fit in
// the room left starts on a new line, a comma moves to the next 14-column
// zone, and a full line (column 81) ends only when something more is written.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/byte_copy.h"
#include "console/devices.h"
#include "console/number_text.h"
#include "console/print_layout.h"
#include "console/screen_model.h"

namespace torvanel {

// How a line ends on the stream.
inline constexpr std::string_view kStreamLineEnd = "\r\n";

// Lines of constant text, each printed as an item that ends its line. Their
// stream form (every line followed by CR LF) is composed once, so that a
// redirected run writes the block at once instead of item by item each time.
class TextLines {
 public:
  explicit TextLines(std::span<const std::string_view> lines);
  std::span<const std::string_view> lines() const { return lines_; }
  std::string_view streamBytes() const { return streamBytes_; }

 private:
  std::span<const std::string_view> lines_;
  std::string streamBytes_;
};

class Console {
 public:
  // The stream is the standard output when it is not a terminal. The
  // presenter draws the screen model on a terminal, if there is one: the
  // standard output, or /dev/tty when only the input is a terminal. The
  // screen is 80 x 25 whatever the terminal's size: the presenter shows the
  // part of it that a smaller terminal has room for.
  explicit Console(const ConsoleDevices& devices);
  // What is still in the stream block goes to the stream.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The print operations of the dialogue.
  void clearScreen();
  // Error 5 "Illegal function call" outside the screen (row 25 is off limits
  // while the function-key label line is shown).
  void locate(int row, int column);
  void tabTo(int n);
  // These and the character-level operations below are defined here, so
  // that each call with a constant text becomes a copy of known length: a
  // redirected run makes some 80 of them per calculation.
  [[gnu::always_inline]] void printText(std::string_view text, ItemSeparator separator) {
    writeItem(text, separator);
  }
  void printNumber(float value, ItemSeparator separator);
  [[gnu::always_inline]] void endLine() { printText({}, ItemSeparator::EndLine); }
  // Each line as printText(line, EndLine) prints it.
  void printLines(const TextLines& block);

  // Character level, as prompts and messages are written: no fitting. A
  // character at column 81 ends the line first.
  [[gnu::always_inline]] void writeCharacters(std::string_view text) {
    if (streamed()) {
      // The stream is not wrapped: its column just counts on past 80.
      streamWrite(text);
      streamColumn_ += static_cast<int>(text.size());
      return;
    }
    screenCharacters(text);
  }
  [[gnu::always_inline]] void writeLineEnd() {
    if (streamed()) {
      streamWrite(kStreamLineEnd);
      streamColumn_ = 1;
      return;
    }
    screenLineEnd();
  }
  // The column where the next character goes (the stream's own when streamed).
  int column() const { return streamed() ? streamColumn_ : screen_.cursorColumn(); }
  static constexpr int width() { return ScreenModel::kColumns; }

  // The failure report: bytes written as a terminal writes them (CR to column
  // 1, LF down a row, scrolling at the bottom of the window, wrapping at the
  // right edge), or as they are to the stream.
  void writeReport(std::string_view bytes);

  // The entry line's display, for the line editor. Positions count from the
  // cell after the "? "; an entry wraps across rows and scrolls the window.
  void beginEntry() {
    // The prompt ended exactly at the right edge: the entry starts below it.
    if (echoesEntry() && screen_.cursorColumn() > screen_.columns()) moveEntryBelowPrompt();
    entryRow_ = screen_.cursorRow();
    entryColumn_ = screen_.cursorColumn();
  }
  // Writes the text from `from` to its end and blanks what the text no longer
  // covers up to `oldLength`.
  void drawEntry(std::string_view text, std::size_t from, std::size_t oldLength);
  void showEntryCursor(std::size_t position, CursorShape shape);
  void hideCursor() { screen_.hideCursor(); }
  // Enter: the cursor to the end of the text; the finished text goes to the
  // stream, and a terminal beside a stream gets the line end.
  [[gnu::always_inline]] void finishEntry(std::string_view text) {
    screen_.hideCursor();
    if (echoesEntry()) placeCursorAfterEntry(text.size());
    if (streamed()) {
      streamWrite(text);
      streamColumn_ += static_cast<int>(text.size());
      // The terminal beside the stream shows the entry; end its row too.
      if (onTerminal_) screenLineEnd();
    }
  }
  // Enter on a terminal used as a stream whose line mode has already echoed
  // the line and its line end: none of it is written again, and the entry's
  // line end (endEntryLine) only takes the stream's column back to 1.
  void finishEntryShownByLineMode() {
    screen_.hideCursor();
    entryLineEndShown_ = true;
  }
  // The line end after an entry that went through the line editor.
  void endEntryLine() {
    if (entryLineEndShown_) {
      entryLineEndShown_ = false;
      streamColumn_ = 1;
      return;
    }
    writeLineEnd();
  }
  // Whether typed characters are drawn on a screen.
  bool echoesEntry() const { return echoesEntry_; }
  // Where the text of an entry that went through the line editor is kept,
  // until the next entry: one string for the whole run instead of one made
  // and freed for every entry.
  std::string& editedText() { return editedText_; }

  void toggleKeyLine();

  void ringBell();
  // Brings the terminal up to date and flushes the stream; called before the
  // program waits for a key.
  void flush();

  bool streamed() const { return streamed_; }
  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }

 private:
  void writeCharacter(std::uint8_t code);
  // The stream's bytes are gathered here and handed on a block at a time: a
  // redirected run writes some 80 short pieces per calculation, and each
  // is then a copy instead of a call through the stream.
  [[gnu::always_inline]] void streamWrite(std::string_view bytes) {
    if (streamRoomFor(bytes.size())) [[likely]] {
      copyBytes(streamBlock_.data() + streamUsed_, bytes.data(), bytes.size());
      streamUsed_ += bytes.size();
      return;
    }
    streamWriteOverflowing(bytes);
  }
  // Whether `count` more bytes fit in the block.
  bool streamRoomFor(std::size_t count) const {
    return count <= streamBlock_.size() && streamUsed_ <= streamBlock_.size() - count;
  }
  void streamWriteOverflowing(std::string_view bytes);
  void drainStreamBlock();
  // `count` blanks, as one write to the stream.
  void writeBlanks(int count);
  void writeBlankPieces(int count);
  void screenLineEnd();
  [[gnu::always_inline]] void writeItem(std::string_view item, ItemSeparator separator) {
    if (!item.empty()) {
      if (itemNeedsLineEnd(column(), width(), item.size())) writeLineEnd();
      writeCharacters(item);
    }
    applySeparator(separator);
  }
  [[gnu::always_inline]] void applySeparator(ItemSeparator separator) {
    if (separator == ItemSeparator::EndLine) {
      writeLineEnd();
    } else if (separator == ItemSeparator::Comma) {
      zoneMove();
    }
  }
  void zoneMove();
  void moveEntryBelowPrompt();
  void placeCursorAfterEntry(std::size_t length);
  void screenCharacters(std::string_view text);
  // A number item the general way: for the screen, a stream block near its
  // end, or a stream item that must start a new line.
  void printNumberGenerally(float value, ItemSeparator separator);
  void drawKeyLine();
  void scrollEntryToShow(int row);
  struct Cell {
    int row;
    int column;
  };
  Cell entryCell(std::size_t position) const;

  ScreenModel screen_;
  ByteSink& stream_;
  // As large as the standard output's own block, which then writes it
  // out without copying it again. Not cleared: only written bytes are read.
  std::array<char, 64 * 1024> streamBlock_;
  std::size_t streamUsed_ = 0;
  ScreenPresenter& presenter_;
  int streamColumn_ = 1;
  // Fixed with the devices.
  const bool streamed_;
  const bool onTerminal_;
  // The entry is drawn on a screen unless the output is a stream with no
  // terminal beside it.
  const bool echoesEntry_;
  bool keyLineShown_ = false;
  bool entryLineEndShown_ = false;
  int entryRow_ = 1;
  int entryColumn_ = 1;
  std::string editedText_;
};

}  // namespace torvanel
