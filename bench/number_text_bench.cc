// numberText over the figures an answer shows, over whole numbers, and over
// the far ends of the float range (the tiniest and largest magnitudes).
#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

#include "console/number_text.h"

namespace torvanel {
namespace {

const std::vector<float> kAnswerFigures = {
    45.4f, 111.2f, 2.0f,   1.5f,  6.0f,      90.99999f, 81.50002f, 172.5f, 52.0f, 941.0f,
    -11.0f, 84.50002f, 73.50002f, -15.0f, 736.0f, 0.5f, 86.39999f, 83.10002f, 169.5f, 8.5f,
};

const std::vector<float> kWholeNumbers = {0.0f, 3.0f, 17.0f, 100.0f, 1000.0f, -230.0f, 90461.0f, 9999999.0f};

const std::vector<float> kFarEnds = {
    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.234E-30f,
    7.276008E+10f, 1.677721E+25f, std::numeric_limits<float>::max(),
};

void numberTexts(benchmark::State& state, const std::vector<float>& values) {
  for (auto _ : state) {
    for (float value : values) benchmark::DoNotOptimize(numberText(value));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

BENCHMARK_CAPTURE(numberTexts, answerFigures, kAnswerFigures);
BENCHMARK_CAPTURE(numberTexts, wholeNumbers, kWholeNumbers);
BENCHMARK_CAPTURE(numberTexts, farEnds, kFarEnds);

}  // namespace
}  // namespace torvanel
