// What a terminal has to carry while a person types: over a slow serial
// line or a remote link every byte is a delay the user feels. The counts
// come from the presenter's own bytes for the 80 x 25 screen.
#include <gtest/gtest.h>

#include "bench/terminal_figures.h"

namespace torvanel {
namespace {

TEST(TerminalBytes, TypingTheWorkedExampleSendsFewBytes) {
  const bench::TerminalFigures figures = bench::terminalFigures();
  ASSERT_GT(figures.typedCharacters, 0u);
  EXPECT_LE(figures.typedCharacterMaxBytes, 2u) << "one character typed at the end of an entry";
  EXPECT_LE(figures.workedExampleBytes, 400u)
      << "from the Enter after 2 to the Press ENTER wait";
  std::printf("terminal bytes: typed character %zu, worked example %zu\n",
              figures.typedCharacterMaxBytes, figures.workedExampleBytes);
}

}  // namespace
}  // namespace torvanel
