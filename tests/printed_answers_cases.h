// Each printed answer is a print job of its own: the printer is opened by
// the first byte of its summary line and given back (the job finished)
// before the closing screen, so the answers printed one after another in a
// run are as many opens of the printer device, or jobs on the print queue,
// each holding its own line and nothing of the others'. Each case is the
// identifiers of the answers printed in one run, in their order, and what
// each open or job must hold. Every way to the printer runs this one table:
// a case added here is checked on each of them.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer_channel.h"
#include "tests/printed_example.h"

namespace torvanel::testing {

struct PrintedAnswersCase {
  const char* name;
  std::vector<std::string> horseIds;  // one printed answer each, in order
  std::vector<std::string> printed;   // what the open or job of each holds
};

inline void PrintTo(const PrintedAnswersCase& c, std::ostream* os) { *os << c.name; }

// The test name of a case, for INSTANTIATE_TEST_SUITE_P.
struct PrintedAnswersCaseName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

inline const std::vector<PrintedAnswersCase>& printedAnswersCases() {
  static const std::string kFigures(kFiguresPart);
  // 21 characters: with "  ID " and the figures the line fills all 80
  // columns, so it wraps after its last item and ends with an empty line.
  static const std::string kFullLineId = "ABCDEFGHIJKLMNOPQRSTU";
  static const std::vector<PrintedAnswersCase> cases = {
      {"two_identifiers", {"ABC", "DEF"}, {std::string(kSummaryLine), "  ID DEF" + kFigures}},
      {"the_same_answer_twice", {"ABC", "ABC"}, {std::string(kSummaryLine), std::string(kSummaryLine)}},
      {"an_empty_identifier_second", {"A", ""}, {"  ID A" + kFigures, "  ID " + kFigures}},
      // The empty line after the full one is the first answer's, printed
      // before its job ends; the second starts at column 1 as any does.
      {"a_full_line_then_a_short_one",
       {kFullLineId, "DEF"},
       {"  ID " + kFullLineId + kFigures + "\r\n", "  ID DEF" + kFigures}},
      {"three_answers",
       {"ABC", "DEF", "GHI"},
       {std::string(kSummaryLine), "  ID DEF" + kFigures, "  ID GHI" + kFigures}},
  };
  return cases;
}

// A whole run's answers: the printed answer of the worked example for each
// identifier, each but the last followed by 3 to start over, the last by 2.
inline std::string runAnswersFor(const PrintedAnswersCase& c) {
  std::string answers;
  for (std::size_t i = 0; i < c.horseIds.size(); ++i) {
    answers += printedAnswerFor(c.horseIds[i]);
    answers += i + 1 < c.horseIds.size() ? "3\n" : "2\n";
  }
  return answers;
}

// The summary line of a printed answer with the figures of the worked
// example (EPR 90.99999, FFR 81.50002, TPR 172.5, E% 52, S-RATE 941), item
// by item as the answer prints it.
inline void printExampleSummaryLine(PrinterChannel& printer, std::string_view horseId) {
  constexpr auto kNext = ItemSeparator::Semicolon;
  printer.printText("  ID ", kNext);
  printer.printText(horseId, kNext);
  printer.printText(" EPR", kNext);
  printer.printNumber(90.99999f, kNext);
  printer.printText(" FFR", kNext);
  printer.printNumber(81.50002f, kNext);
  printer.printText(" TPR", kNext);
  printer.printNumber(172.5f, kNext);
  printer.printText(" E%", kNext);
  printer.printNumber(52.0f, kNext);
  printer.printText(" SR", kNext);
  printer.printNumber(941.0f, ItemSeparator::EndLine);
}

// The case's answers on the channel alone, as the dialogue drives it: each
// summary line, then the close that ends the answer.
inline void printAnswers(PrinterChannel& printer, const PrintedAnswersCase& c) {
  for (const std::string& horseId : c.horseIds) {
    printExampleSummaryLine(printer, horseId);
    printer.closeReportingFailure();
  }
}

}  // namespace torvanel::testing
