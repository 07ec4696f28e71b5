// The program under small stack and memory limits, set with the shell's
// ulimit as a user would, on an answer file. Whatever the limit, the run
// ends normally or with "Out of memory", never of a signal (an overflowed
// stack, an abort for an exception that found no memory).
//
// Below some address-space limit the dynamic loader cannot even map the C
// library: that is the loader's own refusal, before the program runs, and
// the rows that meet it say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"

namespace torvanel {
namespace {

using testing::CommandResult;

constexpr std::string_view kAnswers = testing::kExampleAnswers;

enum class Outcome { NormalRun, OutOfMemory, LoaderRefused };

struct LimitedRun {
  CommandResult result;
  std::optional<Outcome> outcome;  // nullopt: none of the three
};

// Runs the program under `ulimit -<option> <kib>` on a file of the answers.
LimitedRun runLimited(char option, long kib) {
  testing::TemporaryDirectory folder;
  const std::string input = (folder.path() / "answers").string();
  std::ofstream(input) << kAnswers;
  const std::string script = std::string("ulimit -") + option + " \"$1\" && exec \"$0\" < \"$2\"";
  LimitedRun run{testing::runCommand({"/bin/sh", "-c", script, TORVANEL_EXECUTABLE, std::to_string(kib), input},
                                     {}, std::chrono::seconds(30)),
                 std::nullopt};
  const CommandResult& r = run.result;
  if (!r.exited) return run;
  if (r.exitStatus == 0 && r.output.ends_with("Start over? 2=no...3=Yes ENTER ? 2\r\nEND\r\n")) {
    run.outcome = Outcome::NormalRun;
  } else if (r.exitStatus == 0 && r.output == "\r\nOut of memory\r\n") {
    run.outcome = Outcome::OutOfMemory;
  } else if (r.exitStatus == 127 && r.output.empty() &&
             (r.errors.find("error while loading shared libraries") != std::string::npos ||
              r.errors.find("cannot allocate TLS data structures for initial thread") != std::string::npos)) {
    run.outcome = Outcome::LoaderRefused;
  }
  return run;
}

std::string describe(const LimitedRun& run) {
  const CommandResult& r = run.result;
  return std::string(r.timedOut ? "timed out" : r.exited ? "exit " + std::to_string(r.exitStatus) : "killed by a signal") +
         "\noutput: " + r.output.substr(r.output.size() > 200 ? r.output.size() - 200 : 0) + "\nerrors: " + r.errors;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

constexpr Outcome kNormal = Outcome::NormalRun;
constexpr Outcome kOutOfMemory = Outcome::OutOfMemory;
constexpr Outcome kLoaderRefused = Outcome::LoaderRefused;

struct LimitCase {
  const char* name;
  char option;  // 's' stack, 'v' address space
  long kib;
  std::vector<Outcome> allowed;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << "ulimit -" << c.option << ' ' << c.kib; }

class ResourceLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ResourceLimit, EndsInANormalRunOrOutOfMemoryNeverASignal) {
  const LimitCase& c = GetParam();
  if (c.option == 'v' && underSanitizers()) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory: "
                    "under any address-space limit the sanitized program cannot start";
  }
  const LimitedRun run = runLimited(c.option, c.kib);
  ASSERT_TRUE(run.outcome.has_value()) << describe(run);
  EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), *run.outcome), c.allowed.end()) << describe(run);
}

// The stack rows from 64 KiB up: the whole run fits in each (the three
// blocks of 64 KiB that once stood in one frame needed 197 KiB). The
// address-space rows in the band where the C++ runtime had no memory for
// its emergency exceptions (2,752 to 2,848 KiB where it was found; the
// loader may refuse them on a machine whose libraries are larger), and
// above it.
INSTANTIATE_TEST_SUITE_P(
    Table, ResourceLimit,
    ::testing::Values(LimitCase{"Stack64KiB", 's', 64, {kNormal}}, LimitCase{"Stack96KiB", 's', 96, {kNormal}},
                      LimitCase{"Stack128KiB", 's', 128, {kNormal}}, LimitCase{"Stack192KiB", 's', 192, {kNormal}},
                      LimitCase{"Stack256KiB", 's', 256, {kNormal}}, LimitCase{"Stack1MiB", 's', 1024, {kNormal}},
                      LimitCase{"AddressSpace2752KiB", 'v', 2752, {kNormal, kOutOfMemory, kLoaderRefused}},
                      LimitCase{"AddressSpace2800KiB", 'v', 2800, {kNormal, kOutOfMemory, kLoaderRefused}},
                      LimitCase{"AddressSpace2848KiB", 'v', 2848, {kNormal, kOutOfMemory, kLoaderRefused}},
                      LimitCase{"AddressSpace3MiB", 'v', 3072, {kNormal, kOutOfMemory}},
                      LimitCase{"AddressSpace4MiB", 'v', 4096, {kNormal, kOutOfMemory}},
                      LimitCase{"AddressSpace8MiB", 'v', 8192, {kNormal}},
                      LimitCase{"AddressSpace64MiB", 'v', 65536, {kNormal}}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Every address-space limit from where nothing can load up to where the run
// is whole, in steps of 8 KiB: each row that starts ends normally or with
// "Out of memory". The sweep must meet both, so that the band where memory
// runs out is really crossed.
TEST(ResourceLimitSweep, EveryAddressSpaceLimitEndsInANormalRunOrOutOfMemory) {
  if (underSanitizers()) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory: "
                    "under any address-space limit the sanitized program cannot start";
  }
  int outOfMemory = 0;
  int normal = 0;
  for (long kib = 1024; kib <= 16384 && normal < 4; kib += 8) {
    const LimitedRun run = runLimited('v', kib);
    ASSERT_TRUE(run.outcome.has_value()) << "ulimit -v " << kib << ": " << describe(run);
    if (*run.outcome == Outcome::OutOfMemory) ++outOfMemory;
    if (*run.outcome == Outcome::NormalRun) ++normal;
    if (*run.outcome == Outcome::LoaderRefused) {
      EXPECT_EQ(normal + outOfMemory, 0) << "ulimit -v " << kib << ": the loader refused above a limit that ran";
    }
  }
  EXPECT_GT(outOfMemory, 0) << "no limit ran out of memory: the sweep missed the band";
  EXPECT_EQ(normal, 4) << "no normal run up to 16 MiB";
}

}  // namespace
}  // namespace torvanel
