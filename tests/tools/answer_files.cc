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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "bench/answer_file.h"
#include "console/run_error.h"
#include "pace/pace_ratings.h"
#include "pace/race_figures.h"
#include "pace/sprint_rating.h"

namespace torvanel {
namespace {

struct TypedLine {
  std::string distance, aTime, bTime, lb1, lb2, variant;
};

class NumberMaker {
 public:
  std::string next() {
    switch (random_() % 8) {
      case 0: return pick({"6", "8.5", "14", "17", "7.5", "4.5", "9.5", "10", "0", "-0"});
      case 1: return text(std::ldexp(unit(), 100 + static_cast<int>(random_() % 28)));
      case 2: return text(std::ldexp(unit(), -149 + static_cast<int>(random_() % 40)));
      case 3: return pick({"3.40282347E+38", "-3.40282347E+38", "1.17549435E-38", "1.40129846E-45",
                           "-1.40129846E-45", "3.4028235E38", "1E-46", "0"});
      case 4: return text(std::ldexp(unit(), static_cast<int>(random_() % 60) - 30));
      default: return text(static_cast<float>(random_() % 4000) / 10.0f - 100.0f);
    }
  }
  bool chance(unsigned percent) { return random_() % 100 < percent; }
  std::string refusal() { return pick({"abc", "1E39", "-9E+99", "x1"}); }

 private:
  float unit() { return 1.0f + static_cast<float>(random_() % 1000000) / 1000000.0f; }
  static std::string text(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9G", static_cast<double>(value));
    return buffer;
  }
  std::string pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + random_() % choices.size());
  }
  std::mt19937 random_{20261224};
};

float value(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// The failure of the line, if any: code and address as the report shows it.
std::string failureOf(const TypedLine& line) {
  RaceFigures f;
  f.distance = value(line.distance);
  f.aTime = f.aTimeSeconds = value(line.aTime);
  f.bTime = f.bTimeTyped = value(line.bTime);
  f.lb1 = value(line.lb1);
  f.lb2 = value(line.lb2);
  try {
    computeEarlyFinalRatings(f);
    f.variant = value(line.variant);
    applyVariant(f);
    computeSprintRating(f);
  } catch (const ProgramEnding& ending) {
    char name[32];
    std::snprintf(name, sizeof name, "%d-%04X-%04X", static_cast<int>(ending.code),
                  ending.site.segment, ending.site.offset);
    return name;
  }
  return {};
}

// A B-TIME of 0 starts the line over, so it never comes as the answer.
TypedLine makeLine(NumberMaker& maker) {
  TypedLine line{maker.next(), maker.next(), maker.next(), maker.next(), maker.next(), maker.next()};
  if (value(line.bTime) == 0) line.bTime = "111.2";
  return line;
}

std::string answerLines(const TypedLine& line, NumberMaker* refusals) {
  std::string lines;
  for (const std::string* field : {&line.distance, &line.aTime, &line.bTime, &line.lb1, &line.lb2,
                                   &line.variant}) {
    if (refusals != nullptr && refusals->chance(15)) lines += refusals->refusal() + "\n";
    lines += *field + "\n";
  }
  return lines + "\n";
}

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

  NumberMaker maker;
  std::string extreme;
  std::map<std::string, std::string> failures;
  int calculations = 0;
  // Lines whose totals come out exactly 0, which random numbers never hit:
  // a non-zero EPR over a zero TPR, and EPR and FFR both 0, before and after
  // the variant.
  const TypedLine kExactZeros[] = {{"6", "44", "146", "0", "0", "17"},
                                   {"6", "64", "146", "0", "0", "17"},
                                   {"8.5", "111", "177", "0", "0", "3"}};
  for (int i = 0; i < 200000 && calculations < 3000; ++i) {
    const TypedLine line = i < static_cast<int>(std::size(kExactZeros)) ? kExactZeros[i] : makeLine(maker);
    const std::string failure = failureOf(line);
    if (failure.empty()) {
      extreme += (calculations == 0 ? "2\n" : "3\n2\n") + answerLines(line, &maker);
      ++calculations;
    } else if (failures.count(failure) == 0) {
      failures[failure] = "2\n" + answerLines(line, nullptr) + "2\n";
    }
  }
  write(dir, "extreme.txt", extreme + "2\n");
  for (const auto& [name, answers] : failures) write(dir, "fail-" + name + ".txt", answers);
  write(dir, "fail-printer.txt", "3\nABC\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n");
  write(dir, "fail-past-end.txt", "2\n6\n45.4\n111");
  std::printf("%d calculations in extreme.txt, %zu failure points\n", calculations, failures.size());
  return 0;
}
