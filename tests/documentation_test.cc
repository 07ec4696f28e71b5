// The README against the program: its examples must be what the program
// prints, and its commands must work, typed in the order written, on a fresh
// copy of the source. (The manual page is checked with the packaging.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"
#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runCommand;
using testing::runProgramWithInput;

const fs::path kSourceDir = TORVANEL_SOURCE_DIR;

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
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

// The README marks each block of commands that a user is told to type:
//   <!-- commands:NAME -->
//   ```sh
//   commands
//   ```
//   <!-- /commands:NAME -->
struct CommandBlock {
  std::string name;
  std::string commands;  // the lines of the fenced block, each ended with LF
};

// The marked blocks in the README's order (a mark starts a line). A mark without its fence, or a
// block not closed by its own mark, ends the list with a block of that name
// and no commands, so that the test names it.
std::vector<CommandBlock> readmeCommandBlocks(std::string_view readme) {
  std::vector<CommandBlock> blocks;
  const std::string_view open = "\n<!-- commands:";
  for (auto at = readme.find(open); at != std::string_view::npos; at = readme.find(open, at + 1)) {
    const auto nameEnd = readme.find(" -->\n", at);
    if (nameEnd == std::string_view::npos) break;
    CommandBlock block{std::string(readme.substr(at + open.size(), nameEnd - at - open.size())), ""};
    std::string_view rest = readme.substr(nameEnd + 5);
    const std::string close = "```\n<!-- /commands:" + block.name + " -->";
    const auto end = rest.find(close);
    if (!rest.starts_with("```sh\n") || end == std::string_view::npos) {
      blocks.push_back(block);
      break;
    }
    block.commands = std::string(rest.substr(6, end - 6));
    blocks.push_back(block);
  }
  return blocks;
}

// Every block of commands in the README, and whether the fresh copy types
// it: those that are not typed there say why.
struct ReadmeStep {
  std::string_view name;
  std::string_view notTypedBecause;  // empty: typed on the fresh copy
};
constexpr ReadmeStep kReadmeSteps[] = {
    {"clone", "it needs the repository's address and the network: the copy is unpacked instead"},
    {"unpack", ""},
    {"run", ""},
    {"test", "it is the whole suite, this test among it"},
    {"answers-file", ""},
    {"card-file", ""},
    {"install", ""},
    {"uninstall", ""},
    {"install-system", "it needs root and changes /usr/local"},
    {"package", ""},
    {"package-install", "it needs root and changes the machine's packages"},
    {"dev-build", "it is the suite itself"},
    {"sanitize-build", "it is the suite itself, under the sanitizers"},
    {"cross", "it is the cross builds of the whole test command, under qemu"},
    {"fuzz", "it is the fuzzing of the whole test command"},
    {"bench", "it is a timed run, not one for a loaded test machine"},
};

const ReadmeStep* readmeStep(std::string_view name) {
  for (const auto& step : kReadmeSteps) {
    if (step.name == name) return &step;
  }
  return nullptr;
}

// Each command a user types is in a marked block, and each marked block is
// one the fresh copy knows, so that none goes untried by accident.
TEST_F(Readme, EveryShellBlockIsAKnownCommandBlock) {
  const auto blocks = readmeCommandBlocks(readme_);
  std::size_t shellBlocks = 0;
  for (auto at = readme_.find("\n```sh\n"); at != std::string::npos; at = readme_.find("\n```sh\n", at + 1)) {
    ++shellBlocks;
  }
  EXPECT_EQ(blocks.size(), shellBlocks) << "a ```sh block without its commands mark";
  std::vector<std::string> names;
  for (const auto& block : blocks) {
    EXPECT_FALSE(block.commands.empty()) << block.name << ": no ```sh block closed by its own mark";
    EXPECT_NE(readmeStep(block.name), nullptr) << block.name << ": a block the fresh copy does not know";
    EXPECT_EQ(std::count(names.begin(), names.end(), block.name), 0) << block.name << " twice";
    names.push_back(block.name);
  }
  for (const auto& step : kReadmeSteps) {
    EXPECT_NE(std::count(names.begin(), names.end(), step.name), 0) << step.name << " is gone from the README";
  }
}

std::string describe(const testing::CommandResult& result) {
  return "exit " + std::to_string(result.exitStatus) + (result.timedOut ? " (timed out)" : "") + "\n" +
         result.output + result.errors;
}

bool writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// A shell in which the README's commands are typed, with a home folder of
// its own under a fresh work folder: each block in a shell of its own that
// starts where the last one ended (a `cd` carries over, as it does when the
// commands are typed).
class ShellSession {
 public:
  const fs::path& work() const { return work_.path(); }
  const fs::path& folder() const { return folder_; }
  void startIn(const fs::path& folder) { folder_ = folder; }

  testing::CommandResult type(const CommandBlock& block, std::string_view input = {}) {
    const std::string script = "cd '" + folder_.string() + "'\n" + block.commands + "pwd >'" +
                               (work() / "folder").string() + "'\n";
    auto result = runCommand({"env", "HOME=" + (work() / "home").string(), "bash", "-euo", "pipefail", "-c", script},
                             input, std::chrono::minutes(25));
    const std::string after = readFile(work() / "folder");
    if (!after.empty()) folder_ = after.substr(0, after.size() - 1);
    return result;
  }

 private:
  testing::TemporaryDirectory work_;
  fs::path folder_;
};

// One screen answer of the session example, then the end.
constexpr std::string_view kSessionAnswers = testing::kExampleAnswers;

// The README's commands typed, in its order, on a fresh copy of the source
// unpacked from the source package.
// The release build a user makes is optimized with the profile of a
// training run: every answer file's whole redirected run must give this
// build's bytes.
void expectSameWholeRuns(const fs::path& release, const fs::path& folder) {
  ASSERT_TRUE(fs::create_directories(folder)) << folder;
  const auto written = runCommand({TORVANEL_ANSWER_FILES_EXECUTABLE, folder.string()});
  ASSERT_TRUE(written.succeeded()) << describe(written);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".txt") continue;
    ++files;
    const std::string answers = readFile(entry.path());
    const auto plain = runCommand({TORVANEL_EXECUTABLE}, answers);
    const auto released = runCommand({release.string()}, answers);
    EXPECT_EQ(released.exitStatus, plain.exitStatus) << entry.path();
    EXPECT_TRUE(released.output == plain.output) << entry.path() << ": the release build's screens differ";
  }
  EXPECT_GT(files, 0) << "no answer files in " << folder;
}

TEST(FreshBuild, ReadmeCommandsWorkInTheirOrder) {
  const std::string readme = readFile(kSourceDir / "README.md");
  ShellSession shell;
  ASSERT_FALSE(shell.work().empty());
  ASSERT_TRUE(fs::create_directory(shell.work() / "home"));
  // The source package, made as the README says, where the user has it.
  const auto pack = runCommand({TORVANEL_CPACK_COMMAND, "--config",
                                std::string(TORVANEL_BINARY_DIR) + "/CPackSourceConfig.cmake", "-B",
                                (shell.work() / "made").string()});
  ASSERT_TRUE(pack.succeeded()) << describe(pack);
  const fs::path made = shell.work() / "made" / "torvanel-1.0.0.tar.gz";
  ASSERT_TRUE(fs::is_regular_file(made)) << pack.output;
  fs::rename(made, shell.work() / "torvanel-1.0.0.tar.gz");
  shell.startIn(shell.work());
  const auto answers = readmeExample(readme, "answers");
  const auto screens = readmeExample(readme, "screens");
  const auto card = readmeExample(readme, "card");
  const auto cardFigures = readmeExample(readme, "card-figures");
  ASSERT_TRUE(answers && screens && card && cardFigures);

  std::vector<std::string> typedBlocks;
  for (const auto& block : readmeCommandBlocks(readme)) {
    const ReadmeStep* step = readmeStep(block.name);
    ASSERT_NE(step, nullptr) << block.name;
    if (!step->notTypedBecause.empty()) {
      std::cout << "not typed: " << block.name << ", because " << step->notTypedBecause << "\n";
      continue;
    }
    typedBlocks.push_back(block.name);
    SCOPED_TRACE("README commands " + block.name + ":\n" + block.commands);
    if (block.name == "answers-file") {
      ASSERT_TRUE(writeFile(shell.folder() / "answers.txt", *answers));
    }
    if (block.name == "card-file") {
      ASSERT_TRUE(writeFile(shell.folder() / "card.csv", *card));
    }
    const auto typed = shell.type(block, block.name == "run" ? kSessionAnswers : "");
    // The card's example holds a row that cannot be rated: exit status 1.
    if (block.name == "card-file") {
      EXPECT_EQ(typed.exitStatus, 1) << describe(typed);
    } else {
      ASSERT_TRUE(typed.succeeded()) << describe(typed);
    }
    const fs::path release = shell.folder() / "build" / "release";

    if (block.name == "unpack") {
      EXPECT_TRUE(fs::is_regular_file(shell.folder() / "scripts" / "run")) << shell.folder();
      EXPECT_FALSE(fs::exists(shell.folder() / "build")) << "the source package brought a build folder";
    } else if (block.name == "run") {
      // The first run says what it does, builds, and runs the program.
      EXPECT_NE(typed.output.find("Setting up the release build"), std::string::npos) << typed.output;
      EXPECT_NE(typed.output.find("Linking CXX executable torvanel"), std::string::npos) << typed.output;
      EXPECT_NE(typed.output.find("TPR 172.5  E% 52  S-RATE 941 \r\n"), std::string::npos) << typed.output;
      EXPECT_TRUE(typed.output.ends_with("END\r\n")) << typed.output;
      // With nothing to do, the program's screens alone.
      const auto again = shell.type(block, kSessionAnswers);
      ASSERT_TRUE(again.succeeded()) << describe(again);
      const auto direct = runCommand({(release / "torvanel").string()}, kSessionAnswers);
      EXPECT_EQ(again.output, direct.output);
      EXPECT_EQ(again.errors, "");
      expectSameWholeRuns(release / "torvanel", shell.work() / "answer-files");
    } else if (block.name == "answers-file") {
      const std::string written = readFile(shell.folder() / "screens.txt");
      EXPECT_EQ(withoutCarriageReturns(written), *screens);
      std::size_t lineEnds = 0;
      std::size_t crLineEnds = 0;
      for (std::size_t at = 0; at < written.size(); ++at) {
        if (written[at] != '\n') continue;
        ++lineEnds;
        if (at > 0 && written[at - 1] == '\r') ++crLineEnds;
      }
      EXPECT_GT(lineEnds, 0u);
      EXPECT_EQ(crLineEnds, lineEnds) << "screen lines end in CR LF";
    } else if (block.name == "card-file") {
      EXPECT_EQ(readFile(shell.folder() / "figures.csv"), *cardFigures);
      EXPECT_NE(typed.errors.find("card.csv:3: B-TIME: not a number: 1:11.2"), std::string::npos) << typed.errors;
    } else if (block.name == "install") {
      const fs::path program = shell.work() / "home" / ".local" / "bin" / "torvanel";
      ASSERT_TRUE(fs::is_regular_file(program));
      EXPECT_TRUE(fs::is_regular_file(shell.work() / "home/.local/share/man/man1/torvanel.1.gz"));
      const auto sections = runCommand({"readelf", "--section-headers", "--wide", program.string()});
      ASSERT_TRUE(sections.succeeded()) << describe(sections);
      EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "not stripped:\n" << sections.output;
      const auto run = runCommand({program.string()}, kSessionAnswers);
      EXPECT_NE(run.output.find("TPR 172.5  E% 52  S-RATE 941 \r\n"), std::string::npos) << describe(run);
    } else if (block.name == "uninstall") {
      std::istringstream listed(readFile(release / "install_manifest.txt"));
      std::string file;
      int files = 0;
      while (std::getline(listed, file)) {
        ++files;
        EXPECT_FALSE(fs::exists(file)) << file << " is still there";
      }
      EXPECT_GT(files, 0);
    } else if (block.name == "package") {
      const auto machine = runCommand({"dpkg", "--print-architecture"});
      ASSERT_TRUE(machine.succeeded()) << describe(machine);
      const std::string arch = machine.output.substr(0, machine.output.find('\n'));
      EXPECT_TRUE(fs::is_regular_file(release / ("torvanel_1.0.0_" + arch + ".deb"))) << typed.output;
    } else {
      ADD_FAILURE() << block.name << " is typed but not checked";
    }
  }
  for (const auto& step : kReadmeSteps) {
    if (!step.notTypedBecause.empty()) continue;
    EXPECT_NE(std::find(typedBlocks.begin(), typedBlocks.end(), step.name), typedBlocks.end())
        << step.name << " was not typed";
  }
}

}  // namespace
}  // namespace torvanel
