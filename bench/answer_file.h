// Answer files for the benchmarks: the lines a user would type for whole
// calculations, with LF line ends as a Linux answer file has them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace torvanel::bench {

// One running line as typed, its variant, and the empty line that answers
// "Press ENTER to continue ".
struct RunningLine {
  const char* distance;
  const char* aTime;
  const char* bTime;
  const char* lb1;
  const char* lb2;
  const char* variant;
};

// Sprints and routes, in and out of the distance tables, with negative
// figures among them: none of them fails.
inline constexpr RunningLine kRunningLines[] = {
    {"6", "45.4", "111.2", "2", "1.5", "17"},     {"6", "66", "131.2", "1", ".5", "17"},
    {"8.5", "111.4", "144.2", "1", ".5", "15"},   {"9", "110.8", "148", "1", "6", "17"},
    {"4.5", "45.6", "52.6", ".2", "4", "7"},      {"10", "112", "203.2", "1", ".5", "17"},
    {"9.5", "112", "199.8", "0", "0", "17"},      {"14", "111.2", "142.4", "3", "2.25", "21"},
};
inline constexpr std::size_t kRunningLineCount = std::size(kRunningLines);

// The lines that answer one screen answer: the running line, the variant and
// the pause. LF line ends, as a Linux answer file has them.
inline std::string screenAnswerLines(const RunningLine& line) {
  std::string answer;
  for (const char* field : {line.distance, line.aTime, line.bTime, line.lb1, line.lb2, line.variant}) {
    answer += field;
    answer += '\n';
  }
  answer += '\n';
  return answer;
}

// A whole run of `calculations` screen answers: 2 at the printed-answer
// question, one answer, and 3 to start over between them; the last start-over
// question is answered 2, which ends the run with "END".
inline std::string answerFile(std::size_t calculations) {
  std::string file;
  for (std::size_t i = 0; i < calculations; ++i) {
    file += "2\n";
    file += screenAnswerLines(kRunningLines[i % kRunningLineCount]);
    file += i + 1 < calculations ? "3\n" : "2\n";
  }
  return file;
}

}  // namespace torvanel::bench
