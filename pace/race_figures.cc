#include "pace/race_figures.h"

namespace torvanel {

void resetFigures(RaceFigures& figures, PrintedAnswerCloser& printed) {
  // Each calculation resets the record twice: the identifier keeps its
  // storage instead of being replaced by a new empty string.
  static_cast<RunningLine&>(figures) = RunningLine{};
  static_cast<PaceRatingFigures&>(figures) = PaceRatingFigures{};
  static_cast<SprintRatingFigures&>(figures) = SprintRatingFigures{};
  figures.horseId.clear();
  printed.closePrintedAnswer();
}

}  // namespace torvanel
