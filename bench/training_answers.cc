// Writes the answer file of the optimizer's training run (the profile that a
// release build is optimized with) to the standard output: screen answers
// as a handicapper types them from a racing paper, drawn from a fixed seed,
// so that every build trains on the same file and makes the same program.
//
// It is not the benchmark's answer file: its running lines are drawn afresh
// (sprints and routes at every distance of the tables and some beyond them,
// times, fractions of lengths and variants as the papers print them), a few
// answers are refused and typed again, and some calculations go back to the
// instructions with B-TIME 0, so that the profile is that of the program's
// use rather than of one file.
//   torvanel_training_answers [CALCULATIONS]   (default 2000)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

class RunningLineMaker {
 public:
  std::string screenAnswer() {
    std::string answer;
    const bool route = chance(45);
    const char* const distance = route ? pick(kRouteDistances) : pick(kSprintDistances);
    // A-TIME is the 4-furlong call of a sprint, the 6-furlong call of a
    // route; B-TIME the final time, both as the paper prints them (1:11.2
    // typed 111.2).
    const int aTenths = route ? between(1085, 1145) : between(440, 480);
    const int bTenths = route ? between(1355, 2100) : between(510, 1245);
    line(answer, refusedFirst(distance));
    line(answer, refusedFirst(tenths(aTenths)));
    line(answer, tenths(bTenths));
    line(answer, refusedFirst(pick(kLengths)));
    line(answer, pick(kLengths));
    line(answer, refusedFirst(std::to_string(between(2, 32))));
    line(answer, "");  // Press ENTER
    return answer;
  }

  // A running line abandoned at B-TIME 0, which starts the entry over.
  std::string abandonedEntry() {
    std::string answer;
    line(answer, pick(kSprintDistances));
    line(answer, tenths(between(440, 480)));
    line(answer, "0");
    line(answer, pick(kLengths));
    return answer;
  }

  bool chance(unsigned percent) { return random_() % 100 < percent; }

 private:
  static constexpr const char* kSprintDistances[] = {"4.5", "5", "5.5", "6", "6.5", "7", "7.5", "6 ", "5.25"};
  static constexpr const char* kRouteDistances[] = {"8", "8.5", "9", "9.5", "10", "14", "17", "12", "11"};
  static constexpr const char* kLengths[] = {"0",  ".06", ".15", ".2", ".25", ".5", ".75", "1",  "1.25",
                                             "1.5", "2",  "2.25", "3", "3.5",  "4",  "5.5", "7",  "10.25"};
  static constexpr const char* kRefusals[] = {"abc", "1..5", "6f", "1E39", "&HFFFFFFFFF"};

  template <std::size_t N>
  const char* pick(const char* const (&values)[N]) {
    return values[random_() % N];
  }
  int between(int low, int high) { return low + static_cast<int>(random_() % static_cast<unsigned>(high - low + 1)); }

  // One answer in twenty is first mistyped: refused, then typed again.
  std::string refusedFirst(const std::string& answer) {
    if (!chance(5)) return answer;
    return std::string(pick(kRefusals)) + "\n" + answer;
  }

  static std::string tenths(int value) {
    std::string text = std::to_string(value / 10);
    if (value % 10 != 0) {
      text += '.';
      text += static_cast<char>('0' + value % 10);
    }
    return text;
  }
  static void line(std::string& answer, const std::string& text) {
    answer += text;
    answer += '\n';
  }

  std::mt19937 random_{20261224};
};

}  // namespace

int main(int argc, char** argv) {
  const long calculations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
  RunningLineMaker maker;
  std::string file;
  for (long i = 0; i < calculations; ++i) {
    file += "2\n";  // no printed answer: the training build has no printer
    if (maker.chance(3)) file += maker.abandonedEntry();
    file += maker.screenAnswer();
    file += i + 1 < calculations ? "3\n" : "2\n";
  }
  return std::fwrite(file.data(), 1, file.size(), stdout) == file.size() ? 0 : 1;
}
