#include "console/console.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/run_error.h"

namespace torvanel {

namespace {

constexpr FailureSite kLocateSite{0x1B07, 0x0412};
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr std::string_view kBlanks =
    "                                                                                ";
constexpr std::size_t kBlankPiece = 16;
static_assert(kBlanks.size() % kBlankPiece == 0);

// The function-key label line: each key number padded with blanks to 8
// columns, so 1 stands in column 1, 2 in column 9, ... 10 in columns 73-74.
constexpr int kLabelWidth = 8;
constexpr int kLabelCount = 10;

}  // namespace

TextLines::TextLines(std::span<const std::string_view> lines) : lines_(lines) {
  for (std::string_view line : lines) {
    streamBytes_ += line;
    streamBytes_ += kStreamLineEnd;
  }
}

Console::Console(const ConsoleDevices& devices)
    : stream_(devices.streamDevice()),
      presenter_(devices.presenter()),
      streamed_(devices.hasStream()),
      onTerminal_(devices.hasScreen()),
      echoesEntry_(!devices.hasStream() || devices.hasScreen()) {}

Console::~Console() { drainStreamBlock(); }

// The block is filled to the last byte before it goes, so that the stream
// gets whole blocks.
void Console::streamWriteOverflowing(std::string_view bytes) {
  const std::size_t room = streamBlock_.size() - streamUsed_;
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(room), streamBlock_.data() + streamUsed_);
  streamUsed_ += room;
  bytes.remove_prefix(room);
  drainStreamBlock();
  if (bytes.size() >= streamBlock_.size()) {
    stream_.write(bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), streamBlock_.data());
  streamUsed_ = bytes.size();
}

void Console::drainStreamBlock() {
  if (streamUsed_ == 0) return;
  stream_.write(std::string_view(streamBlock_.data(), streamUsed_));
  streamUsed_ = 0;
}

void Console::clearScreen() {
  // With the output a stream and no terminal beside it, the model is never
  // drawn and never written to (but for the label line, which stays as it
  // is): there is nothing to clear.
  if (!echoesEntry()) return;
  screen_.clear();
  if (keyLineShown_) drawKeyLine();
}

void Console::locate(int row, int column) {
  const int lastRow = keyLineShown_ ? screen_.windowBottom() : screen_.rows();
  if (row < 1 || row > lastRow || column < 1 || column > screen_.columns()) {
    raiseRunError(RunErrorCode::IllegalFunctionCall, kLocateSite);
  }
  screen_.moveCursor(row, column);
}

void Console::tabTo(int n) {
  const int target = n >= 1 ? (n - 1) % width() + 1 : 1;
  if (column() > target) writeLineEnd();
  writeBlanks(target - column());
}

void Console::printLines(const TextLines& block) {
  if (streamed() && streamColumn_ == 1) {
    // At column 1 every item fits, so each line is written whole and ends
    // back at column 1: the bytes are always the same.
    streamWrite(block.streamBytes());
    return;
  }
  for (std::string_view line : block.lines()) printText(line, ItemSeparator::EndLine);
}

// The usual item on the stream: composed where it goes, in the stream block.
void Console::printNumber(float value, ItemSeparator separator) {
  if (!streamed() || streamBlock_.size() - streamUsed_ < kNumberTextRoom) [[unlikely]] {
    printNumberGenerally(value, separator);
    return;
  }
  // Composed in place in the stream block, without a copy. In the rare case
  // that the item does not fit on the line, the general way writes it again
  // over what was composed here, behind the line end that goes first.
  char* const start = streamBlock_.data() + streamUsed_;
  char* end = writeNumberText(value, start);
  *end++ = ' ';
  const auto length = static_cast<std::size_t>(end - start);
  if (itemNeedsLineEnd(streamColumn_, width(), length)) [[unlikely]] {
    printNumberGenerally(value, separator);
    return;
  }
  streamUsed_ += length;
  streamColumn_ += static_cast<int>(length);
  applySeparator(separator);
}

void Console::printNumberGenerally(float value, ItemSeparator separator) {
  NumberChars number = numberChars(value);
  writeItem(number.item(), separator);
}

void Console::zoneMove() {
  const int blanks = zoneBlanksOnLine<width()>(column());
  if (blanks == 0) {
    writeLineEnd();
  } else {
    writeBlanks(blanks);
  }
}

void Console::screenCharacters(std::string_view text) {
  for (char c : text) writeCharacter(static_cast<std::uint8_t>(c));
}

void Console::writeBlanks(int count) {
  if (count <= 0) return;
  // A tab or a zone move is one run of blanks, written at once. A run that
  // a line can hold is copied as the whole line of blanks, a copy of one
  // fixed width, and the block's fill level moves on by `count` only: the
  // blanks beyond it are written over by what comes next.
  if (streamed() && count <= static_cast<int>(kBlanks.size()) &&
      streamBlock_.size() - streamUsed_ >= kBlanks.size()) {
    char* const to = streamBlock_.data() + streamUsed_;
    // In pieces of 16, unrolled, so that the compiler stores five vectors of
    // blanks instead of using a string instruction, whose start costs more
    // than the whole copy.
#pragma GCC unroll 5
    for (std::size_t at = 0; at < kBlanks.size(); at += kBlankPiece) {
      std::memcpy(to + at, kBlanks.data(), kBlankPiece);
    }
    streamUsed_ += static_cast<std::size_t>(count);
    streamColumn_ += count;
    return;
  }
  writeBlankPieces(count);
}

// The screen's blanks, cell by cell, and a run longer than a line or at the
// end of the block, a line of blanks at a time. Out of line, so that the
// one copy above saves no registers for these loops.
[[gnu::noinline]] void Console::writeBlankPieces(int count) {
  if (streamed()) {
    for (; count > 0; count -= static_cast<int>(kBlanks.size())) {
      writeCharacters(kBlanks.substr(0, static_cast<std::size_t>(std::min<int>(count, kBlanks.size()))));
    }
    return;
  }
  for (; count > 0; --count) writeCharacter(' ');
}

void Console::writeCharacter(std::uint8_t code) {
  if (streamed()) {
    const char byte = static_cast<char>(code);
    streamWrite(std::string_view(&byte, 1));
    ++streamColumn_;
    return;
  }
  if (screen_.cursorColumn() > screen_.columns()) screenLineEnd();
  screen_.setCell(screen_.cursorRow(), screen_.cursorColumn(), code);
  screen_.moveCursor(screen_.cursorRow(), screen_.cursorColumn() + 1);
}

void Console::screenLineEnd() {
  // Row 25 lies outside the window: a line end there goes to the window's
  // bottom row and scrolls, leaving row 25 as it is.
  const int row = screen_.cursorRow();
  if (row < screen_.windowBottom()) {
    screen_.moveCursor(row + 1, 1);
  } else {
    screen_.scrollWindow();
    screen_.moveCursor(screen_.windowBottom(), 1);
  }
}

void Console::writeReport(std::string_view bytes) {
  if (streamed()) {
    streamWrite(bytes);
    return;
  }
  for (char c : bytes) {
    if (c == kCarriageReturn) {
      screen_.moveCursor(screen_.cursorRow(), 1);
    } else if (c == kLineFeed) {
      const int keepColumn = screen_.cursorColumn();
      screenLineEnd();
      screen_.moveCursor(screen_.cursorRow(), keepColumn);
    } else {
      writeCharacter(static_cast<std::uint8_t>(c));
    }
  }
}

void Console::moveEntryBelowPrompt() {
  int row = screen_.cursorRow();
  if (row < screen_.windowBottom()) {
    ++row;
  } else {
    screen_.scrollWindow();
  }
  screen_.moveCursor(row, 1);
}

Console::Cell Console::entryCell(std::size_t position) const {
  const int offset = entryColumn_ - 1 + static_cast<int>(position);
  return Cell{entryRow_ + offset / screen_.columns(), offset % screen_.columns() + 1};
}

void Console::scrollEntryToShow(int row) {
  const int bottom = std::max(screen_.windowBottom(), entryRow_);
  for (int excess = row - bottom; excess > 0; --excess) {
    screen_.scrollWindow();
    --entryRow_;
  }
}

void Console::drawEntry(std::string_view text, std::size_t from, std::size_t oldLength) {
  if (!echoesEntry()) return;
  const std::size_t end = std::max(text.size(), oldLength);
  if (from >= end) return;
  scrollEntryToShow(entryCell(end - 1).row);
  for (std::size_t position = from; position < end; ++position) {
    const Cell cell = entryCell(position);
    const auto code = position < text.size() ? static_cast<std::uint8_t>(text[position])
                                             : std::uint8_t{' '};
    screen_.setCell(cell.row, cell.column, code);
  }
}

void Console::showEntryCursor(std::size_t position, CursorShape shape) {
  if (!echoesEntry()) return;
  scrollEntryToShow(entryCell(position).row);
  const Cell cell = entryCell(position);
  screen_.moveCursor(cell.row, cell.column);
  screen_.showCursor(shape);
}

// The end of a text that fills its last row exactly is the full-line
// column 81 of that row, so the line end that follows moves one row.
void Console::placeCursorAfterEntry(std::size_t length) {
  if (length == 0) {
    screen_.moveCursor(entryRow_, entryColumn_);
    return;
  }
  const Cell last = entryCell(length - 1);
  screen_.moveCursor(last.row, last.column + 1);
}

void Console::toggleKeyLine() {
  keyLineShown_ = !keyLineShown_;
  if (keyLineShown_) {
    drawKeyLine();
  } else {
    screen_.blankRow(screen_.rows());
  }
}

void Console::drawKeyLine() {
  const int row = screen_.rows();
  screen_.blankRow(row);
  for (int key = 1; key <= kLabelCount; ++key) {
    const std::string label = std::to_string(key);
    const int start = (key - 1) * kLabelWidth + 1;
    for (std::size_t i = 0; i < label.size(); ++i) {
      const int column = start + static_cast<int>(i);
      if (column <= screen_.columns()) {
        screen_.setCell(row, column, static_cast<std::uint8_t>(label[i]));
      }
    }
  }
}

void Console::ringBell() {
  if (onTerminal_ || !streamed()) screen_.ringBell();
}

void Console::flush() {
  presenter_.present(screen_);
  drainStreamBlock();
  stream_.flush();
}

}  // namespace torvanel
