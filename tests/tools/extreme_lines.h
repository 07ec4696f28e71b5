// The extreme calculations: running lines with numbers at the ends of the
// float range, denormals, zeros and negatives, drawn from a fixed seed, each
// classified by working its figures out; those that fail are kept apart, one
// per point of failure. Used by tests/tools/answer_files.cc to write the
// answer files, and by the tests that rate the same lines in other ways.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "pace/pace_ratings.h"
#include "pace/race_figures.h"
#include "pace/sprint_rating.h"

namespace torvanel::extreme {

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

inline float value(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// The failure of the line, if any: code and address as the report shows it.
inline std::string failureOf(const TypedLine& line) {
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
inline TypedLine makeLine(NumberMaker& maker) {
  TypedLine line{maker.next(), maker.next(), maker.next(), maker.next(), maker.next(), maker.next()};
  if (value(line.bTime) == 0) line.bTime = "111.2";
  return line;
}

inline std::string answerLines(const TypedLine& line, NumberMaker* refusals) {
  std::string lines;
  for (const std::string* field : {&line.distance, &line.aTime, &line.bTime, &line.lb1, &line.lb2,
                                   &line.variant}) {
    if (refusals != nullptr && refusals->chance(15)) lines += refusals->refusal() + "\n";
    lines += *field + "\n";
  }
  return lines + "\n";
}

struct FailingLine {
  TypedLine line;
  std::string answers;  // one screen answer of it, then 2 (never reached)
};

struct ExtremeRun {
  std::vector<TypedLine> lines;  // the calculations that do not fail, in order
  std::string answers;           // one run answering all of them
  std::map<std::string, FailingLine> failures;  // by error and address, "11-1F3A-01A5"
};

inline ExtremeRun makeExtremeRun() {
  NumberMaker maker;
  ExtremeRun run;
  // Lines whose totals come out exactly 0, which random numbers never hit:
  // a non-zero EPR over a zero TPR, and EPR and FFR both 0, before and after
  // the variant.
  const TypedLine kExactZeros[] = {{"6", "44", "146", "0", "0", "17"},
                                   {"6", "64", "146", "0", "0", "17"},
                                   {"8.5", "111", "177", "0", "0", "3"}};
  for (int i = 0; i < 200000 && run.lines.size() < 3000; ++i) {
    const TypedLine line = i < static_cast<int>(std::size(kExactZeros)) ? kExactZeros[i] : makeLine(maker);
    const std::string failure = failureOf(line);
    if (failure.empty()) {
      run.answers += (run.lines.empty() ? "2\n" : "3\n2\n") + answerLines(line, &maker);
      run.lines.push_back(line);
    } else if (run.failures.count(failure) == 0) {
      run.failures[failure] = {line, "2\n" + answerLines(line, nullptr) + "2\n"};
    }
  }
  run.answers += "2\n";
  return run;
}

}  // namespace torvanel::extreme
