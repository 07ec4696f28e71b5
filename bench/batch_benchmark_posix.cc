// The end-to-end batch benchmark: the release executable run as a user's
// script would run it, with its standard input and output redirected to
// files, against `cat` copying the same number of bytes; its peak resident
// memory after one calculation and after 10,000; the start-up of a run that
// ends at once against that of `true`, the least a program can do; and the
// bytes a terminal must carry while the worked example is typed.
//
//   torvanel_batch_bench [--tiny] TORVANEL TRUE WORK_DIR
//
// bench/batch_benchmark.sh builds everything and runs this; see there. The
// answer files and outputs are left in WORK_DIR. Prints a table and exits
// with 1 when a target is missed (or an output is not what it should be).
// With --tiny it runs 10 calculations, each figure once, and checks only
// that the runs did what they should: the suite runs it so that the
// benchmark cannot rot, not to time anything.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/answer_file.h"
#include "bench/bench_support.h"
#include "bench/terminal_figures.h"

namespace torvanel::bench {
namespace {

// The machine may be shared: every time and memory figure is the median of
// repeated runs, and each time is set against its yardstick run alternately
// with it, so that a busy moment falls on both.
struct Sizes {
  std::size_t calculations = 10000;
  int batchRepeats = 101;
  int memoryRepeats = 15;
  int startupRepeats = 1001;
};
Sizes sizes;

// The goals; the floors are 1 (the yardstick itself), `true`'s memory, 1
// byte for a typed character and about 300 bytes for the worked example.
constexpr double kBatchGoal = 2.0;       // at most this many times cat's time
constexpr double kStartupGoal = 1.3;     // at most this many times true's
constexpr long kMemoryGoalKiB = 2 * 1024;
constexpr std::size_t kTypedCharacterGoal = 2;  // bytes to the terminal
constexpr std::size_t kWorkedExampleGoal = 400;

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The peak resident memory of a run in KiB, as GNU time reports it (a
// child's own getrusage figure would also count the pages of this driver,
// which it shares until it starts the program). Library pages mapped ahead
// make it vary by a few pages from run to run: the lowest, median and
// highest of several runs.
struct Memory {
  long lowest;
  long median;
  long highest;
};

Memory peakResidentKiB(const std::string& program, const std::string& input, const std::string& output,
                       const std::string& dir) {
  const std::string report = dir + "/peak_rss.txt";
  std::vector<long> peaks;
  for (int i = 0; i < sizes.memoryRepeats; ++i) {
    runRedirected({"/usr/bin/time", "-f", "%M", "-o", report, program}, input, output);
    std::ifstream file(report);
    long kib = -1;
    file >> kib;
    peaks.push_back(kib);
  }
  return {*std::min_element(peaks.begin(), peaks.end()), median(peaks),
          *std::max_element(peaks.begin(), peaks.end())};
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// The run must really have done every calculation and ended with "END".
bool wholeRunShown(const std::string& output, std::size_t calculations) {
  const std::string end = "END\r\n";
  return occurrences(output, "\nTPR") == calculations && output.size() >= end.size() &&
         output.compare(output.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> missed;

void check(bool met, const std::string& what) {
  if (!met) missed.push_back(what);
}

struct Batch {
  double torvanelSeconds;
  double catSeconds;
  std::size_t outputBytes;
  Memory peak;
};

Batch batchFigures(const std::string& torvanel, const std::string& dir) {
  const std::string answers = dir + "/answers_many.txt";
  const std::string output = dir + "/output_many.txt";
  const std::string copy = dir + "/cat_copy.txt";
  writeFile(answers, answerFile(sizes.calculations));
  std::vector<double> torvanelTimes;
  std::vector<double> catTimes;
  bool allZero = true;
  // Alternated, so that a busy moment of the machine falls on both.
  for (int i = 0; i < sizes.batchRepeats; ++i) {
    const RunResult run = runRedirected({torvanel}, answers, output);
    torvanelTimes.push_back(run.seconds);
    allZero = allZero && run.exitStatus == 0;
    catTimes.push_back(runRedirected({"cat"}, output, copy).seconds);
  }
  const std::string shown = readFile(output);
  check(allZero, "torvanel exits with status 0");
  check(wholeRunShown(shown, sizes.calculations), "the output shows every result and ends with END");
  check(readFile(copy).size() == shown.size(), "cat copied every byte");
  const Memory peak = peakResidentKiB(torvanel, answers, dir + "/output_rss.txt", dir);
  return {median(torvanelTimes), median(catTimes), shown.size(), peak};
}

// The peak of a shorter run. Its own memory is the same at every length:
// what grows at first are the input and output blocks, 64 KiB each, which
// are filled as a run goes on (a run of one calculation touches a page of
// each, a run of 2,500 all of them). So "flat" is the peak after half the
// calculations against the peak after all of them.
Memory shorterRunPeak(const std::string& torvanel, std::size_t calculations, const std::string& dir) {
  const std::string tag = std::to_string(calculations);
  const std::string answers = dir + "/answers_" + tag + ".txt";
  const std::string output = dir + "/output_" + tag + ".txt";
  writeFile(answers, answerFile(calculations));
  const Memory peak = peakResidentKiB(torvanel, answers, output, dir);
  check(wholeRunShown(readFile(output), calculations), "the shorter run shows its results and ends with END");
  return peak;
}

struct Startup {
  double torvanelSeconds;
  double trueSeconds;
};

// Both read an empty input and write to a file: torvanel shows the
// instruction screen, finds the end of the input at the first prompt and
// reports "Input past end of file"; true does nothing.
Startup startupFigures(const std::string& torvanel, const std::string& trueProgram, const std::string& dir) {
  const std::string empty = dir + "/empty.txt";
  const std::string torvanelOutput = dir + "/startup_torvanel.txt";
  const std::string trueOutput = dir + "/startup_true.txt";
  writeFile(empty, "");
  std::vector<double> torvanelTimes;
  std::vector<double> trueTimes;
  for (int i = 0; i < sizes.startupRepeats; ++i) {
    torvanelTimes.push_back(runRedirected({torvanel}, empty, torvanelOutput).seconds);
    trueTimes.push_back(runRedirected({trueProgram}, empty, trueOutput).seconds);
  }
  check(occurrences(readFile(torvanelOutput), "Input past end of file in module TORVANEL") == 1,
        "the run that ends at once reports the end of its input");
  return {median(torvanelTimes), median(trueTimes)};
}

const char* met(bool yes) { return yes ? "yes" : "NO"; }

}  // namespace
}  // namespace torvanel::bench

int main(int argc, char** argv) {
  using namespace torvanel::bench;
  bool tiny = argc == 5 && std::string(argv[1]) == "--tiny";
  if (argc != 4 && !tiny) {
    std::fprintf(stderr, "usage: %s [--tiny] TORVANEL TRUE WORK_DIR\n", argv[0]);
    return 2;
  }
  if (tiny) {
    sizes = {10, 1, 1, 1};
    ++argv;
  }
  const std::string torvanel = argv[1];
  const std::string trueProgram = argv[2];
  const std::string dir = argv[3];

  const Batch batch = batchFigures(torvanel, dir);
  const Memory onePeak = shorterRunPeak(torvanel, 1, dir);
  const std::size_t half = std::max<std::size_t>(1, sizes.calculations / 2);
  const Memory halfPeak = shorterRunPeak(torvanel, half, dir);
  writeFile(dir + "/empty.txt", "");
  const Memory truePeak = peakResidentKiB(trueProgram, dir + "/empty.txt", dir + "/true_rss.txt", dir);
  const Startup startup = startupFigures(torvanel, trueProgram, dir);
  const TerminalFigures terminal = terminalFigures();
  check(terminal.typedCharacters > 0, "characters were typed on the terminal");
  check(terminal.reachedPause, "the worked example reached the pause on the terminal");

  const double batchRatio = batch.torvanelSeconds / batch.catSeconds;
  const double startupRatio = startup.torvanelSeconds / startup.trueSeconds;
  const bool batchMet = batchRatio <= kBatchGoal;
  const bool startupMet = startupRatio <= kStartupGoal;
  // No growth: the long run's median lies within the spread of the runs of
  // half its length.
  const bool memoryMet = batch.peak.highest <= kMemoryGoalKiB && batch.peak.median <= halfPeak.highest;
  const bool typedMet = terminal.typedCharacterMaxBytes <= kTypedCharacterGoal;
  const bool exampleMet = terminal.workedExampleBytes <= kWorkedExampleGoal;
  if (!tiny) {
    check(batchMet, "batch time at most 2 times cat's");
    check(startupMet, "start-up at most 1.3 times true's");
    check(memoryMet, "peak resident memory at most 2 MiB, no more after all the calculations than after half");
    check(typedMet, "one character typed at the end of an entry at most 2 bytes to the terminal");
    check(exampleMet, "the worked example at most 400 bytes to the terminal");
  }

  const std::size_t n = sizes.calculations;
  std::printf("| Figure | Measured | Goal | Met |\n|---|---|---|---|\n");
  std::printf("| %zu calculations, both streams redirected, against cat moving the same %.1f MB "
              "(%.1f ms / %.1f ms) | %.2f x | at most %.1f x | %s |\n",
              n, static_cast<double>(batch.outputBytes) / 1e6, batch.torvanelSeconds * 1e3,
              batch.catSeconds * 1e3, batchRatio, kBatchGoal, met(batchMet));
  std::printf("| start-up of a run that ends at once (empty answer file), against true "
              "(%.0f us / %.0f us) | %.2f x | at most %.1f x | %s |\n",
              startup.torvanelSeconds * 1e6, startup.trueSeconds * 1e6, startupRatio, kStartupGoal,
              met(startupMet));
  std::printf("| peak resident memory, %zu calculations, lowest / median / highest (%zu calculations: "
              "%ld / %ld / %ld; 1 calculation: %ld; true: %ld) | %ld / %ld / %ld KiB | at most %ld KiB, flat | %s |\n",
              n, half, halfPeak.lowest, halfPeak.median, halfPeak.highest, onePeak.median, truePeak.median,
              batch.peak.lowest, batch.peak.median, batch.peak.highest, kMemoryGoalKiB, met(memoryMet));
  std::printf("| bytes to an 80 x 25 terminal for one character typed at the end of an entry "
              "(the most of %zu) | %zu | at most %zu | %s |\n",
              terminal.typedCharacters, terminal.typedCharacterMaxBytes, kTypedCharacterGoal, met(typedMet));
  std::printf("| bytes to the terminal for the worked example typed key by key, from the Enter after 2 "
              "to the pause (its screen drawn from nothing: %zu) | %zu | at most %zu | %s |\n",
              terminal.answerScreenBytes, terminal.workedExampleBytes, kWorkedExampleGoal, met(exampleMet));
  std::printf("Medians of %d alternated batch runs, %d memory runs each, %d alternated start-up runs.\n",
              sizes.batchRepeats, sizes.memoryRepeats, sizes.startupRepeats);
  for (const std::string& what : missed) std::printf("MISSED: %s\n", what.c_str());
  return missed.empty() ? 0 : 1;
}
