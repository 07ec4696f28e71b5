// Whole answers written to the stream console, as a redirected run writes
// them: the screen answer alone (the running line, the echo, the ratings and
// the pause), and whole runs of 1 and of 100 calculations (instruction
// screen, answer, closing screen, and "END" at the end). The input is an answer file held in memory, read
// through the real redirected-key decoder; the output is counted, not kept.
#include <benchmark/benchmark.h>

#include "bench/answer_file.h"
#include "bench/bench_support.h"
#include "console/console.h"
#include "console/redirected_keys.h"
#include "common/run_error.h"
#include "dialogue/dialogue_driver.h"
#include "dialogue/screen_answer.h"

namespace torvanel {
namespace {

struct StreamedRun {
  explicit StreamedRun(std::string answers) : input(std::move(answers)) {}
  bench::CountingSink output;
  bench::MemoryByteSource input;
  RedirectedKeys keys{input};
  Console console{ConsoleDevices::stream(output)};
  bench::AbsentPrinterDevice device;
  PrinterChannel printer{device, ""};
  Dialogue dialogue{console, keys, printer, {}};
};

void screenAnswerToStream(benchmark::State& state) {
  StreamedRun run(bench::screenAnswerLines(bench::kRunningLines[0]));
  for (auto _ : state) {
    run.input.rewind();
    screenAnswer(run.dialogue);
  }
  run.console.flush();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(run.output.bytes()));
}

// A run of state.range(0) calculations, started over with 3 between them:
// per calculation, the instruction screen, the answer and the closing screen.
void wholeRunToStream(benchmark::State& state) {
  const auto calculations = static_cast<std::size_t>(state.range(0));
  StreamedRun run(bench::answerFile(calculations));
  for (auto _ : state) {
    run.input.rewind();
    try {
      runProgram(run.dialogue);
    } catch (const ProgramEnding& ending) {
      if (ending.kind != EndingKind::Normal) state.SkipWithError("the run did not end with END");
    }
  }
  run.console.flush();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(run.output.bytes()));
}

BENCHMARK(screenAnswerToStream);
BENCHMARK(wholeRunToStream)->Arg(1)->Arg(100);

}  // namespace
}  // namespace torvanel
