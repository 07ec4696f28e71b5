#include "console/terminal_presenter.h"

#include <algorithm>
#include <cstdlib>

#include "console/cp437.h"

namespace torvanel {

namespace {

constexpr std::string_view kSetColours = "\x1b[0;37;40m";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kDefaultColours = "\x1b[0m";
constexpr std::string_view kResetRegion = "\x1b[r";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kUnderlineShape = "\x1b[4 q";
constexpr std::string_view kBlockShape = "\x1b[2 q";
constexpr std::string_view kDefaultShape = "\x1b[0 q";
constexpr std::string_view kLinuxUnderlineShape = "\x1b[?2c";
constexpr std::string_view kLinuxLowerHalfShape = "\x1b[?4c";
constexpr std::string_view kLinuxDefaultShape = "\x1b[?0c";
constexpr std::string_view kEraseAll = "\x1b[2J";
constexpr std::string_view kEraseToEnd = "\x1b[K";

// Unchanged cells between two changed ones are written again when that
// costs no more than the shortest cursor move over them (CSI n C).
constexpr std::size_t kBridgeBytes = 3;

std::string cursorPosition(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  if (column == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string eraseCells(int count) {
  return "\x1b[" + (count == 1 ? std::string() : std::to_string(count)) + "X";
}

bool onlyGlyphs(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F;
  });
}

std::string cursorSideways(int columns) {
  const std::string count = std::abs(columns) == 1 ? "" : std::to_string(std::abs(columns));
  return "\x1b[" + count + (columns > 0 ? "C" : "D");
}

}  // namespace

TerminalPresenter::TerminalPresenter(TerminalTraits traits, int rows, int columns)
    : traits_(traits) {
  view_.resize(rows, columns);
}

std::string TerminalPresenter::compose(ScreenModel& screen) {
  const bool bell = screen.takeBell();
  return composeScreen(screen, bell);
}

// A change that only writes cells from where the shown cursor stands and
// leaves it where it is to be shown (a character typed at the end of an
// entry) needs no hiding of the cursor. Its bytes are the cursor hidden
// before the first cell, nothing but the cells' glyphs, and the cursor shown
// again where it was: the hide and the show are left out. (Hiding changes
// no other choice: each way of drawing a row begins with the same hide, and
// the moves do not depend on it.)
std::string TerminalPresenter::composeScreen(const ScreenModel& target, bool bell) {
  const bool cursorStaysShown = content_ == Content::Shown && cursorOn_ && target.cursorVisible() &&
                                shapeOn_ == target.cursorShape();
  std::string out = composeChange(target, bell);
  if (cursorStaysShown && out.size() >= kHideCursor.size() + kShowCursor.size() && out.starts_with(kHideCursor) &&
      out.ends_with(kShowCursor)) {
    const std::string_view cells =
        std::string_view(out).substr(kHideCursor.size(), out.size() - kHideCursor.size() - kShowCursor.size());
    if (onlyGlyphs(cells)) return std::string(cells);
  }
  return out;
}

std::string TerminalPresenter::composeChange(const ScreenModel& target, bool bell) {
  std::string out;
  view_.follow(target.cursorRow(), std::min(target.cursorColumn(), ScreenModel::kColumns));
  if (content_ != Content::Shown) {
    setUp(out);
    shownScroll_ = target.scrollCount();
  }
  setRegion(out);
  // The terminal's lines scroll as the model's do only while the view
  // stands on the same rows; otherwise the changed cells are drawn.
  if (view_.top() == shownTop_) scrollWindow(out, target.scrollCount());
  shownTop_ = view_.top();
  shownScroll_ = target.scrollCount();
  drawCells(out, target);
  if (bell) out += '\a';
  placeCursor(out, target);
  model_ = target;
  return out;
}

// Every changed cell of the view drawn, row by row; or, when that is
// shorter, the terminal erased first and the rows drawn on blanks (only
// where the view is the whole terminal: nothing beyond it may be touched).
void TerminalPresenter::drawCells(std::string& out, const ScreenModel& target) {
  const bool wholeTerminal =
      view_.rows() == view_.terminalRows() && view_.columns() == view_.terminalColumns();
  int blanked = 0;
  for (int row = 1; row <= view_.rows(); ++row) {
    for (int column = 1; column <= view_.columns(); ++column) {
      blanked += wanted(target, row, column) == ScreenModel::kBlank &&
                 shownCell(row, column) != int{ScreenModel::kBlank};
    }
  }
  // Below a row's worth of cells to blank, erasing the terminal cannot pay.
  if (!wholeTerminal || blanked < view_.columns()) {
    for (int row = 1; row <= view_.rows(); ++row) drawRow(out, target, row);
    return;
  }
  const DrawState before = saveRows(1, view_.rows());
  std::string direct;
  for (int row = 1; row <= view_.rows(); ++row) drawRow(direct, target, row);
  const DrawState afterDirect = saveRows(1, view_.rows());
  restoreRows(before);
  std::string viaErase;
  hideForDrawing(viaErase);
  viaErase += kEraseAll;
  std::fill(shown_.begin(), shown_.end(), int{ScreenModel::kBlank});
  for (int row = 1; row <= view_.rows(); ++row) drawRow(viaErase, target, row);
  if (viaErase.size() < direct.size()) {
    out += viaErase;
  } else {
    restoreRows(afterDirect);
    out += direct;
  }
}

void TerminalPresenter::setUp(std::string& out) {
  const bool first = content_ == Content::Unknown;
  out += kSetColours;
  if (first) out += kClear;
  out += kAutowrapOff;
  out += kHideCursor;
  // A cleared terminal shows blanks; one that was lost shows nothing known.
  shown_.assign(static_cast<std::size_t>(view_.rows() * view_.columns()),
                first ? int{ScreenModel::kBlank} : kUnknownCell);
  shownTop_ = view_.top();
  region_ = -1;
  at_ = first ? Position{1, 1} : Position{};
  cursorOn_ = false;
  content_ = Content::Shown;
}

// The terminal's scrolling region: the rows that show the model's window.
void TerminalPresenter::setRegion(std::string& out) {
  const int bottom = view_.windowBottom();
  if (region_ == bottom) return;
  hideForDrawing(out);
  if (bottom == 0) {
    out += kResetRegion;
  } else {
    out += "\x1b[1;" + std::to_string(bottom) + "r";
  }
  // Most terminals home the cursor on a new region, but tmux, GNU screen and
  // xterm ignore one whose top is not above its bottom (a one-row terminal)
  // and leave the cursor where it was: it is put home here, on every one.
  out += kHome;
  region_ = bottom;
  at_ = Position{1, 1};
}

// The model scrolled its window: the terminal does the same with line feeds
// on the region's bottom row, and only what then differs is drawn.
void TerminalPresenter::scrollWindow(std::string& out, std::uint64_t scrollCount) {
  if (scrollCount <= shownScroll_ || region_ <= 0) return;
  const int window = region_;
  const std::uint64_t scrolled = scrollCount - shownScroll_;
  const int lines = scrolled >= static_cast<std::uint64_t>(window) ? window : static_cast<int>(scrolled);
  hideForDrawing(out);
  moveTo(out, window, at_.row == window ? at_.column : 1);
  out.append(static_cast<std::size_t>(lines), '\n');
  const auto width = static_cast<std::ptrdiff_t>(view_.columns());
  const auto windowEnd = shown_.begin() + window * width;
  std::copy(shown_.begin() + lines * width, windowEnd, shown_.begin());
  std::fill(windowEnd - lines * width, windowEnd, int{ScreenModel::kBlank});
}

// One terminal row brought up to date: its changed cells written; or, when
// that is shorter, the cells up to the row's last non-blank one written and
// the rest of the row erased.
void TerminalPresenter::drawRow(std::string& out, const ScreenModel& target, int row) {
  const int columns = view_.columns();
  int lastInk = 0;
  for (int column = 1; column <= columns; ++column) {
    if (wanted(target, row, column) != ScreenModel::kBlank) lastInk = column;
  }
  int firstStale = 0;
  for (int column = lastInk + 1; column <= columns && firstStale == 0; ++column) {
    if (shownCell(row, column) != int{ScreenModel::kBlank}) firstStale = column;
  }
  if (firstStale == 0) {
    drawRowCells(out, target, row, columns);
    return;
  }
  const DrawState before = saveRows(row, row);
  std::string direct;
  drawRowCells(direct, target, row, columns);
  const DrawState afterDirect = saveRows(row, row);
  restoreRows(before);
  std::string erasing;
  drawRowCells(erasing, target, row, lastInk);
  eraseRowFrom(erasing, row, firstStale);
  if (erasing.size() < direct.size()) {
    out += erasing;
  } else {
    restoreRows(afterDirect);
    out += direct;
  }
}

TerminalPresenter::DrawState TerminalPresenter::saveRows(int firstRow, int lastRow) const {
  const auto first = shown_.begin() + static_cast<std::ptrdiff_t>((firstRow - 1) * view_.columns());
  const auto last = shown_.begin() + static_cast<std::ptrdiff_t>(lastRow * view_.columns());
  return DrawState{at_, cursorOn_, firstRow, std::vector<int>(first, last)};
}

void TerminalPresenter::restoreRows(const DrawState& state) {
  at_ = state.at;
  cursorOn_ = state.cursorOn;
  std::copy(state.cells.begin(), state.cells.end(),
            shown_.begin() + static_cast<std::ptrdiff_t>((state.firstRow - 1) * view_.columns()));
}

// Blanks the row from `column` to the view's right edge: EL where that is
// the terminal's own edge, else ECH; neither moves the cursor.
void TerminalPresenter::eraseRowFrom(std::string& out, int row, int column) {
  hideForDrawing(out);
  moveTo(out, row, column);
  const int count = view_.columns() - column + 1;
  out += view_.columns() == view_.terminalColumns() ? std::string(kEraseToEnd) : eraseCells(count);
  for (int c = column; c <= view_.columns(); ++c) shownCell(row, c) = ScreenModel::kBlank;
}

// Writes the runs of changed cells of one terminal row up to `lastColumn`,
// each after one cursor move; blanks that end a run are erased when ECH is
// shorter than writing them.
void TerminalPresenter::drawRowCells(std::string& out, const ScreenModel& target, int row, int lastColumn) {
  const auto differs = [&](int column) { return int{wanted(target, row, column)} != shownCell(row, column); };
  int column = 1;
  while (column <= lastColumn) {
    if (!differs(column)) {
      ++column;
      continue;
    }
    int last = column;
    for (int next = column + 1; next <= lastColumn;) {
      if (differs(next)) {
        last = next++;
        continue;
      }
      std::size_t gapBytes = 0;
      int after = next;
      for (; after <= lastColumn && !differs(after); ++after) gapBytes += glyphSize(wanted(target, row, after));
      if (after > lastColumn || gapBytes > kBridgeBytes) break;
      next = after;
    }
    int blanksFrom = last + 1;
    while (blanksFrom > column && wanted(target, row, blanksFrom - 1) == ScreenModel::kBlank) --blanksFrom;
    const std::string erase = eraseCells(last - blanksFrom + 1);
    if (erase.size() >= static_cast<std::size_t>(last - blanksFrom + 1)) blanksFrom = last + 1;
    hideForDrawing(out);
    moveTo(out, row, column);
    for (int c = column; c < blanksFrom; ++c) {
      appendGlyph(out, wanted(target, row, c));
      shownCell(row, c) = wanted(target, row, c);
    }
    if (blanksFrom <= last) {
      out += erase;
      for (int c = blanksFrom; c <= last; ++c) shownCell(row, c) = ScreenModel::kBlank;
      at_ = Position{row, blanksFrom};
    } else {
      // With autowrap off the cursor sticks at the terminal's right edge; on
      // a wider terminal it moves on. Either way, after the last column of
      // the terminal its place is not relied on.
      at_ = last < view_.terminalColumns() ? Position{row, last + 1} : Position{};
    }
    column = last + 1;
  }
}

std::uint8_t TerminalPresenter::wanted(const ScreenModel& target, int row, int column) const {
  return target.cell(view_.top() + row - 1, view_.left() + column - 1);
}

TerminalPresenter::Position TerminalPresenter::cursorOnTerminal(const ScreenModel& target) const {
  // Within the view even before the view has followed a resize.
  return Position{std::clamp(view_.terminalRow(target.cursorRow()), 1, view_.rows()),
                  std::clamp(view_.terminalColumn(std::min(target.cursorColumn(), ScreenModel::kColumns)),
                             1, view_.columns())};
}

void TerminalPresenter::placeCursor(std::string& out, const ScreenModel& target) {
  if (!target.cursorVisible()) {
    if (cursorOn_) out += kHideCursor;
    cursorOn_ = false;
    return;
  }
  const Position cursor = cursorOnTerminal(target);
  moveTo(out, cursor.row, cursor.column);
  if (shapeOn_ != target.cursorShape()) {
    const bool underline = target.cursorShape() == CursorShape::Underline;
    if (traits_.linuxConsole) {
      out += underline ? kLinuxUnderlineShape : kLinuxLowerHalfShape;
    } else {
      out += underline ? kUnderlineShape : kBlockShape;
    }
    shapeOn_ = target.cursorShape();
  }
  if (!cursorOn_) out += kShowCursor;
  cursorOn_ = true;
}

void TerminalPresenter::hideForDrawing(std::string& out) {
  if (cursorOn_) out += kHideCursor;
  cursorOn_ = false;
}

// The shortest way there from where the cursor stands: CR, backspaces, a
// sideways move (relative or to a column), the cells in between written
// again (from column 1 after a CR too), line feeds, an upward or downward
// move, or a full position.
void TerminalPresenter::moveTo(std::string& out, int row, int column) {
  const Position target{row, column};
  if (at_ == target) return;
  std::string best = cursorPosition(row, column);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  // The shown cells from `from` up to `column` (not included), if known.
  const auto rewritten = [&](int from) -> std::optional<std::string> {
    std::string cells;
    for (int c = from; c < column; ++c) {
      if (shownCell(row, c) == kUnknownCell) return std::nullopt;
      appendGlyph(cells, static_cast<std::uint8_t>(shownCell(row, c)));
    }
    return cells;
  };
  if (at_.row == row && at_.column > 0) {
    if (column < at_.column) consider(std::string(static_cast<std::size_t>(at_.column - column), '\b'));
    consider(cursorSideways(column - at_.column));
    if (column > at_.column) {
      if (auto cells = rewritten(at_.column)) consider(*std::move(cells));
    }
  }
  if (at_.row == row) {
    consider("\x1b[" + std::to_string(column) + "G");
    if (column == 1) consider("\r");
    if (auto cells = rewritten(1)) consider("\r" + *std::move(cells));
  }
  if (at_.row > 0 && at_.column > 0 && at_.row != row) {
    const int rows = std::abs(row - at_.row);
    const std::string count = rows == 1 ? "" : std::to_string(rows);
    // A line feed moves down without scrolling except on the region's
    // bottom row (or, with no region, the terminal's last row); a move
    // down from inside the region stops at its bottom row.
    const int scrollingRow = region_ > 0 ? region_ : view_.terminalRows();
    const bool crossesBottom = at_.row <= scrollingRow && row > scrollingRow;
    const std::string vertical = "\x1b[" + count + (row < at_.row ? "A" : "B");
    if (column == at_.column && !crossesBottom) consider(vertical);
    if (row > at_.row && !crossesBottom) {
      const std::string feeds(static_cast<std::size_t>(rows), '\n');
      if (column == at_.column) consider(feeds);
      if (column == 1) consider("\r" + feeds);
    }
  }
  out += best;
  at_ = target;
}

void TerminalPresenter::appendGlyph(std::string& out, std::uint8_t code) const {
  if (traits_.utf8) {
    out += cp437Utf8(code);
  } else {
    out += code >= 32 && code <= 126 ? static_cast<char>(code) : '?';
  }
}

std::size_t TerminalPresenter::glyphSize(std::uint8_t code) const {
  return traits_.utf8 ? cp437Utf8(code).size() : 1;
}

int& TerminalPresenter::shownCell(int row, int column) {
  return shown_[static_cast<std::size_t>((row - 1) * view_.columns() + column - 1)];
}

void TerminalPresenter::resize(int rows, int columns) {
  view_.resize(rows, columns);
  invalidate();
}

void TerminalPresenter::invalidate() {
  if (content_ == Content::Shown) content_ = Content::Untrusted;
  shapeOn_.reset();
}

std::string TerminalPresenter::redraw() {
  if (content_ == Content::Unknown) return {};
  invalidate();
  return composeScreen(model_, false);
}

namespace {

constexpr std::size_t decimalDigits(int value) { return value < 10 ? 1 : 1 + decimalDigits(value / 10); }

// The cursor stands inside the view, which is never larger than the model:
// its position is at most CSI 25 ; 80 H.
constexpr std::size_t kLongestCursorPosition =
    2 + decimalDigits(ScreenModel::kRows) + 1 + decimalDigits(ScreenModel::kColumns) + 1;
static_assert(kDefaultColours.size() + kResetRegion.size() + kLongestCursorPosition + kShowCursor.size() +
                      std::max(kDefaultShape.size(), kLinuxDefaultShape.size()) + kAutowrapOn.size() <=
                  TerminalPresenter::kEndSequenceMaxSize,
              "the end sequence outgrows the room a signal handler keeps for it");

}  // namespace

std::string TerminalPresenter::endSequence() const {
  if (content_ == Content::Unknown) return {};
  const Position cursor = cursorOnTerminal(model_);
  std::string out;
  out += kDefaultColours;
  out += kResetRegion;
  out += cursorPosition(cursor.row, cursor.column);
  out += kShowCursor;
  out += traits_.linuxConsole ? kLinuxDefaultShape : kDefaultShape;
  out += kAutowrapOn;
  return out;
}

}  // namespace torvanel
