// parseNumberItem on the entries a running line is typed with, and on long
// entries of up to 255 characters (blanks between digits, many digits, a
// number padded with blanks).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/item_reader.h"

namespace torvanel {
namespace {

const std::vector<std::string> kTypicalEntries = {
    "6", "45.4", "111.2", "2", "1.5", "17", "", "3", "  .25 ", "-5", "1E3", "&HFF",
};

std::vector<std::string> longEntries() {
  std::string spacedDigits;  // «1 2 3 4 5 ...»: blanks inside a decimal number are ignored
  while (spacedDigits.size() + 2 <= 255) spacedDigits += "1 ";
  std::string manyDigits(200, '7');  // only the first 18 digits count
  manyDigits += ".5E-190";
  std::string padded(120, ' ');
  padded += "123.456";
  padded.append(128, ' ');
  return {spacedDigits, manyDigits, padded};
}

void parseNumberItems(benchmark::State& state, const std::vector<std::string>& entries) {
  std::int64_t characters = 0;
  for (const std::string& entry : entries) characters += static_cast<std::int64_t>(entry.size());
  for (auto _ : state) {
    for (const std::string& entry : entries) benchmark::DoNotOptimize(parseNumberItem(entry, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
  state.SetBytesProcessed(state.iterations() * characters);
}

BENCHMARK_CAPTURE(parseNumberItems, typical, kTypicalEntries);
BENCHMARK_CAPTURE(parseNumberItems, long, longEntries());

}  // namespace
}  // namespace torvanel
