#include "tests/terminal_checks.h"

#include <gtest/gtest.h>

namespace torvanel::testing {
namespace {

// The scan that the terminal runs rely on: it must see drawing under a
// shown cursor that was moved, and nothing else.
TEST(TerminalChecks, FindsACharacterDrawnUnderAVisibleCursor) {
  constexpr auto npos = std::string_view::npos;
  const struct {
    std::string_view output;
    std::size_t found;
  } cases[] = {
      {"A\x1b[2CB", 5},                                   // shown at the start, moved, drawn
      {"\x1b[?25h67.5", npos},                           // typed where the cursor stands
      {"\x1b[?25lAB\x1b[5;7H\x1b[?25h", npos},           // drawn hidden, then shown
      {"\x1b[?25lA\x1b[?25h\x1b[1;2HB", 19},             // B under the shown cursor
      {"\x1b[?25h\r\n\a\b\x1b[4 q\x1b[0;37;40m", npos},  // controls draw nothing
      {"\x1b[?25h\rX", 7},                               // moved by a control byte
      {"\x1b[?25l\xe2\x98\xba\x1b[?25h\x1b[H\xe2\x98\xba", 18},  // a UTF-8 glyph is drawn
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstCharacterDrawnUnderVisibleCursor(c.output), c.found) << c.output;
  }
}

}  // namespace
}  // namespace torvanel::testing
