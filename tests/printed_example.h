// The worked example: the answers that give it as a screen answer and as a
// printed answer (with identifier ABC), each then declining to start over,
// and the bytes the printer receives for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torvanel::testing {

inline constexpr std::string_view kExampleAnswers = "2\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n";
inline constexpr std::string_view kPrintedAnswer = "3\nABC\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n";
inline constexpr std::string_view kSummaryLine =
    "  ID ABC EPR 90.99999  FFR 81.50002  TPR 172.5  E% 52  SR 941 \r\n";
// Everything after the identifier, as it follows "  ID " and the identifier.
inline constexpr std::string_view kFiguresPart =
    " EPR 90.99999  FFR 81.50002  TPR 172.5  E% 52  SR 941 \r\n";
// A printed answer with the distance 0: S-RATE fails before the summary line.
inline constexpr std::string_view kPrintedAnswerFailingFigures =
    "3\nABC\n0\n46\n111.2\n0\n0\n17\n\n2\n";

// Rows 1 to 21 of the worked example's screen answer, waiting at the pause,
// each with the blanks the program writes after its items. A redirected run
// writes the same rows, each followed by CR LF.
inline std::vector<std::string> exampleAnswerRows() {
  return {
      "Distance   ? 6",
      "",
      "A-TIME   ? 45.4",
      "",
      "B-TIME   ? 111.2",
      "",
      "LB1   ? 2",
      "",
      "LB2   ? 1.5",
      "",
      "TIMES  45.4    111.2 ",
      "",
      "LENGTHS  2    1.5   DISTANCE  6 ",
      "",
      "VARIANT  ? 17",
      "",
      "EPR  90.99999   FFR 81.50002 ",
      "",
      "TPR 172.5  E% 52  S-RATE 941 ",
      "",
      "Press ENTER to continue ? ",
  };
}

// The answers of one printed answer with `horseId`, up to and including the
// Enter at "Press ENTER to continue" (the start-over question comes next).
inline std::string printedAnswerFor(std::string_view horseId) {
  return "3\n" + std::string(horseId) + "\n6\n45.4\n111.2\n2\n1.5\n17\n\n";
}

}  // namespace torvanel::testing
