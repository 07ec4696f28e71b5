// Writes the answer files whose whole redirected runs must give the same
// bytes on every architecture (scripts/cross-compare):
//   batch.txt    the benchmark's 10,000 calculations;
//   extreme.txt  calculations with numbers at the ends of the float range,
//                denormals, zeros and negatives, with refused entries
//                (text and numbers beyond the float range) before
//                the accepted ones; none of them fails;
//   fail-*.txt   one run for each point at which the figures fail that a
//                search over such numbers reaches (error and address in
//                the name), a printed answer without a printer, and an
//                answer file that ends in the middle of an entry.
// The numbers are drawn from a fixed seed, so every machine gets the same
// files; each line is classified by working the figures out here.
//   torvanel_answer_files DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/answer_file.h"
#include "tests/tools/extreme_lines.h"

namespace torvanel {
namespace {

void write(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

}  // namespace
}  // namespace torvanel

int main(int argc, char** argv) {
  using namespace torvanel;
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvanel_answer_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  write(dir, "batch.txt", bench::answerFile(10000));

  const extreme::ExtremeRun run = extreme::makeExtremeRun();
  write(dir, "extreme.txt", run.answers);
  for (const auto& [name, failing] : run.failures) write(dir, "fail-" + name + ".txt", failing.answers);
  write(dir, "fail-printer.txt", "3\nABC\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n");
  write(dir, "fail-past-end.txt", "2\n6\n45.4\n111");
  std::printf("%zu calculations in extreme.txt, %zu failure points\n", run.lines.size(), run.failures.size());
  return 0;
}
