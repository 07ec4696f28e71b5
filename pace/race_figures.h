// The working record of one calculation: the running line as typed and every
// figure worked out from it. All numbers are 32-bit floats.
#pragma once

#include <string>

namespace torvanel {

// The numbers of the record, apart from the identifier, in three groups that
// are each set to 0 at once.

// The running line as typed (some are turned into points in place).
struct RunningLine {
  float distance = 0;      // furlongs 4.5 ... 9.5, or 14 (1 mile 40 yds), 17 (1 mile 70 yds)
  float aTime = 0;         // early-call time, then early-pace points
  float aTimeSeconds = 0;  // copy of A-TIME; in seconds for routes
  float bTime = 0;         // final time, converted to seconds in place
  float bTimeTyped = 0;    // copy of B-TIME as typed
  float lb1 = 0;           // lengths behind at the early call
  float lb2 = 0;           // lengths behind at the finish
};

// Pace ratings.
struct PaceRatingFigures {
  float epr = 0;
  float finalFraction = 0;
  float ffr = 0;
  float lengthsGained = 0;
  float tpr = 0;
  float ePercent = 0;
  float variant = 0;
  float variantPar = 0;
  float eprVariantShare = 0;
  float ffrVariantShare = 0;
};

// Sprint rating.
struct SprintRatingFigures {
  float finishSeconds = 0;
  float raceFeet = 0;
  float raceLengths = 0;
  float secondsPerLength = 0;
  float distanceFactor = 0;
  float sRate = 0;
};

struct RaceFigures : RunningLine, PaceRatingFigures, SprintRatingFigures {
  std::string horseId;  // 0 to 255 characters, printed answer only
};

// The printed answer of the calculation before, which a reset finishes: the
// printer channel, closed so that each printed answer opens the printer
// afresh. Closing may fail with the run error of the printer's condition.
class PrintedAnswerCloser {
 public:
  virtual void closePrintedAnswer() = 0;

 protected:
  ~PrintedAnswerCloser() = default;
};

// Every number 0, the identifier empty, and the printed answer closed.
void resetFigures(RaceFigures& figures, PrintedAnswerCloser& printed);

}  // namespace torvanel
