// One whole calculation on a fresh record: the first half of the ratings, the
// variant, the second half, and the sprint rating, for each running line of
// the answer file in turn.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/answer_file.h"
#include "pace/pace_ratings.h"
#include "pace/race_figures.h"
#include "pace/sprint_rating.h"

namespace torvanel {
namespace {

struct TypedLine {
  float distance, aTime, bTime, lb1, lb2, variant;
};

std::vector<TypedLine> typedLines() {
  std::vector<TypedLine> lines;
  for (const bench::RunningLine& line : bench::kRunningLines) {
    lines.push_back({std::strtof(line.distance, nullptr), std::strtof(line.aTime, nullptr),
                     std::strtof(line.bTime, nullptr), std::strtof(line.lb1, nullptr),
                     std::strtof(line.lb2, nullptr), std::strtof(line.variant, nullptr)});
  }
  return lines;
}

void wholeCalculation(benchmark::State& state) {
  const std::vector<TypedLine> lines = typedLines();
  std::size_t next = 0;
  for (auto _ : state) {
    const TypedLine& typed = lines[next];
    next = (next + 1) % lines.size();
    RaceFigures figures;
    figures.distance = typed.distance;
    figures.aTime = figures.aTimeSeconds = typed.aTime;
    figures.bTime = figures.bTimeTyped = typed.bTime;
    figures.lb1 = typed.lb1;
    figures.lb2 = typed.lb2;
    computeEarlyFinalRatings(figures);
    figures.variant = typed.variant;
    applyVariant(figures);
    computeSprintRating(figures);
    benchmark::DoNotOptimize(figures);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(wholeCalculation);

}  // namespace
}  // namespace torvanel
