// The user documentation against the program: the manual page must render
// cleanly, and the examples in the README must be what the program prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"
#include "tests/process_runner.h"

namespace torvanel {
namespace {

namespace fs = std::filesystem;
using testing::runCommand;
using testing::runProgramWithInput;

const fs::path kSourceDir = TORVANEL_SOURCE_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(ManualPage, RendersWithoutWarnings) {
  for (const char* name : {"torvanel.1", "torvanel-card.1"}) {
    const fs::path page = kSourceDir / "doc" / name;
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    const auto render = runCommand({"groff", "-man", "-ww", "-z", page.string()});
    ASSERT_NE(render.exitStatus, 127) << "groff is not installed (Debian package groff-base)";
    EXPECT_TRUE(render.succeeded()) << name << ": " << render.errors;
    EXPECT_EQ(render.errors, "") << name;
  }
}

// The README marks each example with an HTML comment before and after it:
//   <!-- example:NAME -->
//   ```
//   lines
//   ```
//   <!-- /example:NAME -->
// The lines of the fenced block, each ended with LF; nothing when the marks or
// the fence are missing.
std::optional<std::string> readmeExample(std::string_view readme, const std::string& name) {
  const std::string open = "<!-- example:" + name + " -->\n";
  const std::string close = "<!-- /example:" + name + " -->";
  const auto start = readme.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = readme.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view block = readme.substr(start + open.size(), end - start - open.size());
  const auto fenceEnd = block.find('\n');
  if (!block.starts_with("```") || fenceEnd == std::string_view::npos) return std::nullopt;
  block.remove_prefix(fenceEnd + 1);
  if (!block.ends_with("```\n")) return std::nullopt;
  block.remove_suffix(4);
  return std::string(block);
}

class Readme : public ::testing::Test {
 protected:
  std::string readme_ = readFile(kSourceDir / "README.md");
};

TEST_F(Readme, BatchExampleIsWhatTheProgramPrints) {
  const auto answers = readmeExample(readme_, "answers");
  const auto screens = readmeExample(readme_, "screens");
  ASSERT_TRUE(answers.has_value()) << "no answer file marked in README.md";
  ASSERT_TRUE(screens.has_value()) << "no batch output marked in README.md";
  const auto run = runProgramWithInput(*answers);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(withoutCarriageReturns(run.output), *screens);
}

TEST_F(Readme, CardExampleIsWhatTheCardWrites) {
  const auto card = readmeExample(readme_, "card");
  const auto figures = readmeExample(readme_, "card-figures");
  ASSERT_TRUE(card.has_value()) << "no card marked in README.md";
  ASSERT_TRUE(figures.has_value()) << "no card figures marked in README.md";
  const auto run = runCommand({TORVANEL_CARD_EXECUTABLE}, *card);
  EXPECT_EQ(run.exitStatus, 1);  // the row with 1:11.2 is not rated
  EXPECT_EQ(run.output, *figures);
  EXPECT_EQ(run.errors, "(standard input):3: B-TIME: not a number: 1:11.2\n");
}

// The typed answers of a screen: what follows the "? " of each prompt.
std::string typedAnswers(const std::string& screen) {
  std::istringstream rows(screen);
  std::string answers;
  std::string row;
  while (std::getline(rows, row)) {
    const auto prompt = row.find("? ");
    if (prompt != std::string::npos) answers += row.substr(prompt + 2) + "\n";
  }
  return answers;
}

// The session shows one screen answer, typed after answering 2 at the first
// question; its rows must appear, in one piece, in what the program prints
// for those answers.
TEST_F(Readme, ScreenSessionIsWhatTheProgramShows) {
  const auto session = readmeExample(readme_, "session");
  ASSERT_TRUE(session.has_value()) << "no screen session marked in README.md";
  const auto run = runProgramWithInput("2\n" + typedAnswers(*session));
  ASSERT_TRUE(run.exited);
  const std::string shown = withoutCarriageReturns(run.output);
  EXPECT_NE(shown.find(*session), std::string::npos) << shown;
}

}  // namespace
}  // namespace torvanel
