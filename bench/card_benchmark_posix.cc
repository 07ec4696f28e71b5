// The card benchmark: torvanel-card rating a file of 1,000,000 rows (the
// benchmark's running lines, each with an identifier of its own), its
// standard input and output redirected to files, alternated with cat
// copying the same bytes, and its peak resident memory after 10,000 rows
// and after 1,000,000.
//
//   torvanel_card_bench [--tiny] [--jobs=N] TORVANEL_CARD WORK_DIR
//
// With --jobs=N, every run of torvanel-card is given it; without, each takes
// its own number.
// bench/card_benchmark.sh builds everything and runs this. Prints a table
// and exits with 1 when a goal is missed (or a run did not do what it
// should). With --tiny it rates 100 rows, each figure once, and checks only
// that the runs did what they should: the suite runs it so that the
// benchmark cannot rot, not to time anything.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/answer_file.h"
#include "bench/bench_support.h"

namespace torvanel::bench {
namespace {

struct Sizes {
  std::size_t rows = 1000000;
  std::size_t smallRows = 10000;
  int timeRepeats = 21;
  int memoryRepeats = 9;
};
Sizes sizes;

constexpr double kTimeGoal = 2.0;          // at most this many times cat's time
constexpr long kMemoryGoalKiB = 2 * 1024;  // peak resident memory

// The peak resident memory of a run in KiB, as GNU time reports it. (The
// child's own rusage would not do: a spawned child shares this driver's
// memory until it starts the program, and the peak of that is counted.)
long peakKiB(const std::vector<std::string>& command, const std::string& input, const std::string& output,
             const std::string& report) {
  std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", report};
  timed.insert(timed.end(), command.begin(), command.end());
  runRedirected(timed, input, output);
  std::ifstream in(report);
  long peak = -1;
  in >> peak;
  return peak;
}

std::string cardFile(std::size_t rows) {
  std::string file = "Horse ID,Distance,A-TIME,B-TIME,LB1,LB2,VARIANT\n";
  for (std::size_t i = 0; i < rows; ++i) {
    const RunningLine& line = kRunningLines[i % kRunningLineCount];
    file += 'H';
    file += std::to_string(i + 1);
    for (const char* field : {line.distance, line.aTime, line.bTime, line.lb1, line.lb2, line.variant}) {
      file += ',';
      file += field;
    }
    file += '\n';
  }
  return file;
}

long fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

std::size_t lineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool failed = false;
void check(bool kept, const char* what) {
  if (kept) return;
  std::fprintf(stderr, "not as it should be: %s\n", what);
  failed = true;
}

}  // namespace
}  // namespace torvanel::bench

int main(int argc, char** argv) {
  using namespace torvanel::bench;
  int first = 1;
  const bool tiny = argc > 1 && std::string(argv[1]) == "--tiny";
  if (tiny) {
    sizes = {100, 10, 1, 1};
    first = 2;
  }
  std::vector<std::string> jobs;  // the option given to every run, if any
  if (argc > first && std::string(argv[first]).starts_with("--jobs=")) jobs.emplace_back(argv[first++]);
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: torvanel_card_bench [--tiny] [--jobs=N] TORVANEL_CARD WORK_DIR\n");
    return 2;
  }
  const std::string card = argv[first];
  const std::string work = argv[first + 1];
  auto cardCommand = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), jobs.begin(), jobs.end());
    arguments.insert(arguments.begin(), card);
    return arguments;
  };
  const std::string bigInput = work + "/card.csv";
  const std::string smallInput = work + "/card-small.csv";
  const std::string output = work + "/figures.csv";
  const std::string copied = work + "/copied.csv";
  std::ofstream(bigInput, std::ios::binary) << cardFile(sizes.rows);
  std::ofstream(smallInput, std::ios::binary) << cardFile(sizes.smallRows);

  // The output once, for cat to copy the same bytes.
  const RunResult once = runRedirected(cardCommand({"-"}), bigInput, output);
  check(once.exitStatus == 0, "every row rated (exit status 0)");
  check(lineCount(output) == sizes.rows + 1, "one output row per row, and the header");
  const std::string outputCopy = work + "/figures-once.csv";
  std::rename(output.c_str(), outputCopy.c_str());

  std::vector<double> cardTimes, catOutputTimes, catInputTimes;
  for (int i = 0; i < sizes.timeRepeats; ++i) {
    const RunResult rated = runRedirected(cardCommand({}), bigInput, output);
    check(rated.exitStatus == 0, "every row rated in the timed runs");
    cardTimes.push_back(rated.seconds);
    catOutputTimes.push_back(runRedirected({"cat"}, outputCopy, copied).seconds);
    catInputTimes.push_back(runRedirected({"cat"}, bigInput, copied).seconds);
  }
  std::vector<long> bigPeaks, smallPeaks;
  for (int i = 0; i < sizes.memoryRepeats; ++i) {
    bigPeaks.push_back(peakKiB(cardCommand({}), bigInput, output, work + "/peak.txt"));
    smallPeaks.push_back(peakKiB(cardCommand({}), smallInput, output, work + "/peak.txt"));
  }
  const double cardTime = median(cardTimes);
  const double catTime = median(catOutputTimes);
  const double ratio = cardTime / catTime;
  const long bigPeak = median(bigPeaks);
  const long smallPeak = median(smallPeaks);
  const long smallHighest = *std::max_element(smallPeaks.begin(), smallPeaks.end());
  // Flat: the long run's median within the short runs' spread (the loader
  // and the libraries make the peak vary by some pages from run to run).
  check(*std::min_element(bigPeaks.begin(), bigPeaks.end()) > 0, "GNU time reports the peak (package time)");
  const bool memoryMet =
      *std::max_element(bigPeaks.begin(), bigPeaks.end()) <= kMemoryGoalKiB && bigPeak <= smallHighest;
  const bool timeMet = ratio <= kTimeGoal;
  if (failed) return 1;
  if (tiny) {
    std::printf("card benchmark ran: %zu rows, %.4f s, peak %ld KiB\n", sizes.rows, cardTime, bigPeak);
    return 0;
  }
  auto met = [](bool yes) { return yes ? "met" : "MISSED"; };
  std::printf("| figure | value | goal |\n|---|---|---|\n");
  std::printf(
      "| %zu rows (%ld bytes in, %ld out): torvanel-card / cat of its output, medians of %d | "
      "%.4f s / %.4f s = %.2f | <= %.1f, %s |\n",
      sizes.rows, fileSize(bigInput), fileSize(outputCopy), sizes.timeRepeats, cardTime, catTime, ratio,
      kTimeGoal, met(timeMet));
  std::printf("| the same against cat of its input | %.4f s / %.4f s = %.2f | (for scale) |\n", cardTime,
              median(catInputTimes), cardTime / median(catInputTimes));
  std::printf(
      "| peak resident memory, %zu rows / %zu rows, medians of %d | %ld KiB / %ld KiB | "
      "<= %ld KiB and flat, %s |\n",
      sizes.rows, sizes.smallRows, sizes.memoryRepeats, bigPeak, smallPeak, kMemoryGoalKiB, met(memoryMet));
  return timeMet && memoryMet ? 0 : 1;
}
