// Whether a terminal shows the part of the 80 x 25 screen it should: every
// cell of the view in its glyph and colours, and the cursor in its place,
// visibility and shape. Shared by the tests and the fuzz targets (it needs
// no test framework).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "tests/pty_session.h"

namespace torvanel::testing {

// A description of what differs (at most a few cells), or "" when the
// terminal shows the model's cells from row `top`, column `left` on, as many
// as it has room for (at most 25 x 80), and the model's cursor.
std::string viewMismatch(const VtermScreen& terminal, const ScreenModel& model, int top, int left,
                         bool utf8 = true);

// The same, with the view's corner taken from where the terminal's cursor
// stands (for a program seen from outside, waiting with its cursor shown).
std::string viewMismatchAtCursor(const VtermScreen& terminal, const ScreenModel& model);

// A model holding `rows` (row 1 first; missing rows blank) and its cursor,
// shown in `shape`: what the program's screen should be.
ScreenModel modelOf(const std::vector<std::string>& rows, int cursorRow, int cursorColumn,
                    CursorShape shape = CursorShape::Underline);

}  // namespace torvanel::testing
