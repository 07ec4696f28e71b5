// The built program fed answer files that no handicapper would write: random
// bytes, endless lines, NULs and control bytes, numbers far past a float's
// range, lines longer than the entry holds, and files with no line end at
// all. Whatever comes in, each run ends quickly with one of its defined
// endings and exit status 0. The files come from a fixed seed, so a failure
// is reproduced by running the test again.
//
// Also a long answer file of many calculations: under the sanitizer build
// (with the leak checker on) the run must end normally, which it cannot do
// when LeakSanitizer finds memory still held at exit.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/run_error.h"
#include "tests/printed_example.h"
#include "tests/process_runner.h"

namespace torvanel {
namespace {

using testing::ProcessResult;
using testing::runProgramWithInput;

using testing::kExampleAnswers;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "\r\n<message> in module TORVANEL at address 1F3A:00C4\r\n" at the end, for
// one of the run errors the program knows.
bool endsWithFailureReport(std::string_view output) {
  constexpr RunErrorCode kCodes[] = {
      RunErrorCode::IllegalFunctionCall, RunErrorCode::Overflow,
      RunErrorCode::DivisionByZero,      RunErrorCode::DeviceTimeout,
      RunErrorCode::DeviceFault,         RunErrorCode::OutOfPaper,
      RunErrorCode::DeviceIoError,       RunErrorCode::InputPastEndOfFile,
      RunErrorCode::DeviceUnavailable,   RunErrorCode::PermissionDenied,
  };
  constexpr std::string_view kAddressForm = "XXXX:XXXX\r\n";
  if (output.size() < kAddressForm.size()) return false;
  const std::string_view address = output.substr(output.size() - kAddressForm.size());
  for (std::size_t i = 0; i < kAddressForm.size(); ++i) {
    if (kAddressForm[i] == 'X' ? !isHexDigit(address[i]) : address[i] != kAddressForm[i]) {
      return false;
    }
  }
  const std::string_view before = output.substr(0, output.size() - kAddressForm.size());
  return std::any_of(std::begin(kCodes), std::end(kCodes), [&](RunErrorCode code) {
    return before.ends_with("\r\n" + std::string(runErrorMessage(code)) +
                                " in module TORVANEL at address ");
  });
}

// The output ends with what one of the defined endings writes last.
bool endsDefined(std::string_view output) {
  return output.ends_with("END\r\n") || output.ends_with("*Break*") ||
         endsWithFailureReport(output);
}

// The answer files, all from one fixed seed. std::mt19937's sequence is the
// same everywhere; the distributions are not, so only its raw output is used.
class AnswerFiles {
 public:
  std::string next(std::size_t index) {
    switch (index % 8) {
      case 0: return randomBytes(below(3000));
      case 1: return longLines();
      case 2: return sprinkled(kExampleAnswers, "\0\x01\x03\x07\x08\t\x0B\x0C\x1B\x7F\xFF", 1, 12);
      case 3: return hugeNumbers();
      case 4: return entryLengths();
      case 5: return withoutLineEnds();
      case 6: return sprinkled(kExampleAnswers, "", 1, 6);
      default: return lineEndMix();
    }
  }

 private:
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : random_() % n; }
  char anyByte() { return static_cast<char>(random_() & 0xFF); }
  char oneOf(std::string_view chars) { return chars[below(static_cast<std::uint32_t>(chars.size()))]; }

  std::string randomBytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += anyByte();
    return bytes;
  }

  // Lines of thousands of characters, digits and letters, a few of them.
  std::string longLines() {
    std::string file = "2\n";
    for (int line = 0, lines = 1 + static_cast<int>(below(4)); line < lines; ++line) {
      const std::size_t length = 256 + below(8000);
      for (std::size_t i = 0; i < length; ++i) file += oneOf("0123456789.E-+ ,ABC\"");
      file += '\n';
    }
    return file;
  }

  // A sensible answer file with bytes put in or changed at random places:
  // the bytes from `chars`, or any byte when it is empty.
  std::string sprinkled(std::string_view base, std::string_view chars, std::uint32_t least,
                        std::uint32_t most) {
    std::string file(base);
    for (std::uint32_t k = 0, count = least + below(most - least + 1); k < count; ++k) {
      const char byte = chars.empty() ? anyByte() : oneOf(chars);
      const std::size_t at = below(static_cast<std::uint32_t>(file.size() + 1));
      if (below(2) == 0 || at == file.size()) {
        file.insert(at, 1, byte);
      } else {
        file[at] = byte;
      }
    }
    return file;
  }

  // Every answer a number at or past the edges of what a float holds.
  std::string hugeNumbers() {
    static constexpr std::string_view kNumbers[] = {
        "1E39", "-1E39", "3.4028235E38", "3.4028236E38", "1E-46", "1D99999", "9E+32767",
        "1E-32768", "99999999999999999999999999999999999999999", ".000000000000000000000000000000000000000000001",
        "&HFFFFFFFF", "&HFFFFFFFFFF", "&O77777777777", "-&H8000%", "2147483648&", "-0", "1E", "E5",
        "0E0", "1.E+", "-.", "1e38", "65536%", "1.5D-45",
    };
    std::string file = below(4) == 0 ? "3\nHORSE\n" : "2\n";
    for (int answer = 0; answer < 8; ++answer) {
      file += kNumbers[below(std::size(kNumbers))];
      if (below(3) == 0) file += std::string(",") + std::string(kNumbers[below(std::size(kNumbers))]);
      file += '\n';
    }
    return file;
  }

  // Lines around the entry's limit of 255 characters, at every question.
  std::string entryLengths() {
    static constexpr std::size_t kLengths[] = {254, 255, 256, 257, 300, 511, 1024};
    std::string file = below(2) == 0 ? "2\n" : "3\n";
    for (int answer = 0; answer < 9; ++answer) {
      const std::size_t length = kLengths[below(std::size(kLengths))];
      const char fill = oneOf("1 9.X\"");
      file += std::string(length, fill);
      file += below(3) == 0 ? "\r\n" : "\n";
    }
    return file;
  }

  // No CR and no LF anywhere: the first entry takes the whole file.
  std::string withoutLineEnds() {
    std::string bytes = randomBytes(below(4000));
    for (char& c : bytes) {
      if (c == '\n' || c == '\r') c = 'x';
    }
    return below(2) == 0 ? bytes : std::string(kExampleAnswers.substr(0, 1)) + bytes;
  }

  // The example's answers ended by LF, CR, CR LF, LF CR, or none, at random.
  std::string lineEndMix() {
    static constexpr std::string_view kEnds[] = {"\n", "\r", "\r\n", "\n\r", "", "\n\n"};
    static constexpr std::string_view kAnswers[] = {"2", "6", "45.4", "111.2", "2", "1.5", "17", "", "3"};
    std::string file;
    for (int round = 0, rounds = 1 + static_cast<int>(below(3)); round < rounds; ++round) {
      for (std::string_view answer : kAnswers) {
        file += answer;
        file += kEnds[below(std::size(kEnds))];
      }
    }
    return file;
  }

  std::mt19937 random_{20240611u};
};

struct FileRun {
  std::string input;
  ProcessResult result;
  std::chrono::milliseconds processorTime{};
};

std::string escaped(std::string_view bytes, std::size_t limit = 200) {
  std::string text;
  for (const char c : bytes.substr(0, limit)) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127 && c != '\\') {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      text += hex;
    }
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

// The processors this process may run on (a container or taskset may allow
// fewer than the machine has).
std::size_t usableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
}

TEST(BadInput, EveryAnswerFileEndsInADefinedWayWithinASecond) {
  // A printed line that a random file reaches must not become a job on a
  // print scheduler of this machine.
  ::setenv("CUPS_SERVER", "/nonexistent/torvanel-no-scheduler.sock", 1);
  constexpr std::size_t kRuns = 2000;
  // A run that has not ended by then hangs: it is cut off and counted so.
  constexpr auto kKillAfter = std::chrono::seconds(10);
  // A run that ends may take at most this much processor time. Measured
  // as processor time, not as time on the clock, the budget holds on a
  // loaded machine, where a run may wait long for its turn.
  constexpr auto kAllowed = std::chrono::seconds(1);
  // One run per processor this process may use, so that runs do not wait
  // for each other more than the machine's other work makes them.
  const std::size_t batch = usableProcessors();

  AnswerFiles files;
  std::size_t done = 0;
  std::size_t failures = 0;
  std::size_t endings[3] = {0, 0, 0};  // END, *Break*, a failure report
  auto slowest = std::chrono::milliseconds(0);
  while (done < kRuns) {
    std::vector<std::future<FileRun>> running;
    for (std::size_t k = 0; k < batch && done + k < kRuns; ++k) {
      running.push_back(std::async(std::launch::async, [input = files.next(done + k), kKillAfter] {
        FileRun run{input, {}, {}};
        run.result = runProgramWithInput(run.input, kKillAfter);
        run.processorTime = std::chrono::duration_cast<std::chrono::milliseconds>(run.result.cpuTime);
        return run;
      }));
    }
    for (auto& future : running) {
      const FileRun run = future.get();
      ++done;
      slowest = std::max(slowest, run.processorTime);
      const std::string& output = run.result.output;
      const bool ok = !run.result.timedOut && run.result.exited && run.result.exitStatus == 0 &&
                      run.processorTime < kAllowed && endsDefined(output);
      if (ok) {
        ++endings[output.ends_with("END\r\n") ? 0 : output.ends_with("*Break*") ? 1 : 2];
      } else if (++failures <= 5) {
        ADD_FAILURE() << "answer file " << done - 1 << " \"" << escaped(run.input) << "\"\n"
                      << (run.result.timedOut ? "hung; " : "")
                      << (run.result.exited ? "" : "killed by a signal; ")
                      << "exit status " << run.result.exitStatus << ", " << run.processorTime.count()
                      << " ms of processor time; output ends \""
                      << escaped(std::string_view(output).substr(output.size() - std::min<std::size_t>(output.size(), 80)))
                      << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  std::printf("bad input: %zu answer files run, %zu failed; endings: %zu END, %zu *Break*, "
              "%zu reports; most processor time %lld ms\n",
              done, failures, endings[0], endings[1], endings[2],
              static_cast<long long>(slowest.count()));
  // The files are meant to reach every kind of ending; a generator that
  // stopped doing so would test less than it claims.
  EXPECT_GT(endings[0], 0u);
  EXPECT_GT(endings[1], 0u);
  EXPECT_GT(endings[2], 0u);
}

// Many calculations in one run, each answered and started over, with
// refusals and redone entries among them: the run must end with END and exit
// status 0. The sanitizer build's leak checker makes that exit status fail
// when memory is still held at the end.
TEST(LongRun, ManyCalculationsEndNormallyWithNothingLeaked) {
  constexpr int kCalculations = 400;
  // The leak checker on for the program, whatever else the options say
  // (this process read its own options at its start).
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string saved = options == nullptr ? "" : options;
  const std::string withLeaks = (saved.empty() ? "" : saved + ":") + "detect_leaks=1";
  ::setenv("ASAN_OPTIONS", withLeaks.c_str(), 1);
  std::mt19937 random(7u);
  const auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % static_cast<std::uint32_t>(high - low + 1));
  };
  std::string file;
  for (int k = 0; k < kCalculations; ++k) {
    file += k % 7 == 0 ? "1E39\n12X\n2\n" : "2\n";  // refusals, then the screen answer
    file += std::to_string(pick(55, 70) / 10.0).substr(0, 3) + "\n";
    file += std::to_string(pick(440, 470) / 10.0).substr(0, 4) + "\n";
    file += std::to_string(pick(1100, 1130) / 10.0).substr(0, 5) + "\n";
    file += std::to_string(pick(0, 8)) + "\n" + std::to_string(pick(0, 12)) + "\n";
    file += std::to_string(pick(5, 30)) + "\n\n";
    file += k + 1 < kCalculations ? "3\n" : "2\n";
  }
  const ProcessResult result = runProgramWithInput(file, std::chrono::seconds(120));
  if (options == nullptr) {
    ::unsetenv("ASAN_OPTIONS");
  } else {
    ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
  }
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.output.ends_with("END\r\n"))
      << escaped(std::string_view(result.output).substr(result.output.size() - std::min<std::size_t>(result.output.size(), 200)));
  std::size_t answers = 0;
  // Each answer's last line: "\r\nTPR 172.5  E% 52  S-RATE 941 ".
  for (std::size_t at = result.output.find("\r\nTPR "); at != std::string::npos;
       at = result.output.find("\r\nTPR ", at + 1)) {
    ++answers;
  }
  EXPECT_EQ(answers, static_cast<std::size_t>(kCalculations));
  std::printf("long run: %zu calculations, %zu output bytes\n", answers, result.output.size());
}

}  // namespace
}  // namespace torvanel
