// What a user gets from `cmake --install` and from the Debian package: the
// program and its manual page in their places, and a program that still runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/command_runner.h"
#include "tests/process_runner.h"

namespace torvanel {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::findOnPath;
using testing::runCommand;
using testing::TemporaryDirectory;

// One screen answer of the example running line, then the end.
constexpr const char* kExampleAnswers = "2\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string describe(const CommandResult& result) {
  return "exit " + std::to_string(result.exitStatus) + "\n" + result.output + result.errors;
}

const fs::path kManualPage = fs::path(TORVANEL_SOURCE_DIR) / "doc" / "torvanel.1";

// The copy at `program` answers the example exactly as the built program does.
void expectRunsLikeTheBuild(const fs::path& program) {
  const auto built = testing::runProgramWithInput(kExampleAnswers);
  const auto copy = runCommand({program.string()}, kExampleAnswers);
  ASSERT_TRUE(copy.succeeded()) << describe(copy);
  EXPECT_NE(copy.output.find("TPR 172.5  E% 52  S-RATE 941 \r\n"), std::string::npos);
  EXPECT_EQ(copy.output, built.output);
}

// The program and the manual page under `root` (a prefix, or /usr of the
// unpacked package).
void expectInstalledFiles(const fs::path& root) {
  const fs::path program = root / "bin" / "torvanel";
  ASSERT_TRUE(fs::is_regular_file(program)) << program;
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  // Compressed, as Debian wants them; the page unpacks to the one we wrote.
  const fs::path page = root / "share" / "man" / "man1" / "torvanel.1.gz";
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  const auto unpacked = runCommand({"gzip", "-dc", page.string()});
  ASSERT_TRUE(unpacked.succeeded()) << describe(unpacked);
  EXPECT_EQ(unpacked.output, readFile(kManualPage));
  const fs::path docs = root / "share" / "doc" / "torvanel";
  EXPECT_TRUE(fs::is_regular_file(docs / "changelog.gz")) << docs;
  EXPECT_EQ(readFile(docs / "copyright"), readFile(fs::path(TORVANEL_SOURCE_DIR) / "doc" / "copyright"));
  expectRunsLikeTheBuild(program);
  // The card's program and page beside them.
  const fs::path card = root / "bin" / "torvanel-card";
  ASSERT_TRUE(fs::is_regular_file(card)) << card;
  const auto rated = runCommand({card.string()}, "ABC,6,45.4,111.2,2,1.5,17\n");
  EXPECT_TRUE(rated.succeeded()) << describe(rated);
  EXPECT_TRUE(rated.output.ends_with("ABC,6,45.4,111.2,2,1.5,17,90.99999,81.50002,172.5,52,941,\n")) << rated.output;
  const auto cardPage = runCommand({"gzip", "-dc", (root / "share" / "man" / "man1" / "torvanel-card.1.gz").string()});
  ASSERT_TRUE(cardPage.succeeded()) << describe(cardPage);
  EXPECT_EQ(cardPage.output, readFile(fs::path(TORVANEL_SOURCE_DIR) / "doc" / "torvanel-card.1"));
}

TEST(Packaging, InstallPutsProgramAndManualPageUnderThePrefix) {
  TemporaryDirectory prefix;
  ASSERT_FALSE(prefix.path().empty());
  const auto install = runCommand({TORVANEL_CMAKE_COMMAND, "--install", TORVANEL_BINARY_DIR,
                                   "--prefix", prefix.path().string()});
  ASSERT_TRUE(install.succeeded()) << describe(install);
  expectInstalledFiles(prefix.path());
}

// The single .deb file that cpack left in `folder`.
fs::path onlyPackageIn(const fs::path& folder) {
  fs::path found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".deb") continue;
    EXPECT_TRUE(found.empty()) << "more than one package: " << entry.path();
    found = entry.path();
  }
  return found;
}

std::string controlField(const fs::path& deb, const std::string& name) {
  const auto field = runCommand({"dpkg-deb", "--field", deb.string(), name});
  EXPECT_TRUE(field.succeeded()) << describe(field);
  std::string value = field.output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

TEST(Packaging, DebianPackageHoldsProgramAndManualPage) {
  if (!fs::exists(TORVANEL_CPACK_COMMAND) || findOnPath("dpkg-deb").empty()) {
    GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  }
  TemporaryDirectory work;
  ASSERT_FALSE(work.path().empty());
  const auto pack = runCommand({TORVANEL_CPACK_COMMAND, "-G", "DEB", "-B", work.path().string(),
                                "--config", std::string(TORVANEL_BINARY_DIR) + "/CPackConfig.cmake"});
  ASSERT_TRUE(pack.succeeded()) << describe(pack);
  const fs::path deb = onlyPackageIn(work.path());
  ASSERT_FALSE(deb.empty()) << pack.output;

  const auto contents = runCommand({"dpkg-deb", "--contents", deb.string()});
  ASSERT_TRUE(contents.succeeded()) << describe(contents);
  EXPECT_NE(contents.output.find(" ./usr/bin/torvanel\n"), std::string::npos) << contents.output;
  EXPECT_NE(contents.output.find(" ./usr/share/man/man1/torvanel.1.gz\n"), std::string::npos)
      << contents.output;
  EXPECT_NE(contents.output.find(" ./usr/bin/torvanel-card\n"), std::string::npos) << contents.output;
  EXPECT_NE(contents.output.find(" ./usr/share/man/man1/torvanel-card.1.gz\n"), std::string::npos)
      << contents.output;

  EXPECT_EQ(controlField(deb, "Package"), "torvanel");
  // The C library always; the C++ runtime only when it is not linked in.
  const std::string depends = controlField(deb, "Depends");
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  for (const char* library : {"libstdc++6", "libgcc-s1"}) {
    EXPECT_EQ(depends.find(library) != std::string::npos, !TORVANEL_STATIC_RUNTIME)
        << library << " in " << depends;
  }
  // The print queue's library is loaded only when it is there: recommended.
  EXPECT_EQ(depends.find("libcups"), std::string::npos) << depends;
  EXPECT_EQ(controlField(deb, "Recommends"), "libcups2");
  for (const char* field : {"Maintainer", "Section", "Description"}) {
    EXPECT_FALSE(controlField(deb, field).empty()) << field;
  }
  const auto machine = runCommand({"dpkg", "--print-architecture"});
  ASSERT_TRUE(machine.succeeded()) << describe(machine);
  EXPECT_EQ(controlField(deb, "Architecture") + "\n", machine.output);

  // Debian's own package checker finds no error and no warning (it wants a
  // changelog, a copyright file and a compressed page).
  if (!findOnPath("lintian").empty()) {
    const auto lint = runCommand({"lintian", deb.string()});
    EXPECT_TRUE(lint.succeeded()) << describe(lint);
    EXPECT_EQ(lint.output, "") << describe(lint);
  }

  // Unpacked, the (stripped) program still runs and the page is the one we wrote.
  const fs::path root = work.path() / "root";
  const auto unpack = runCommand({"dpkg-deb", "--extract", deb.string(), root.string()});
  ASSERT_TRUE(unpack.succeeded()) << describe(unpack);
  expectInstalledFiles(root / "usr");
}

}  // namespace
}  // namespace torvanel
