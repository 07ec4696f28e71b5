// What a user gets from `cmake --install` and from the Debian package: the
// program and its manual page in their places, and a program that still runs
// and is hardened as Debian asks; a manual page that man readers take without
// a warning; a source package of the source alone; and a packager's own
// build flags in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"
#include "tests/process_runner.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::CommandResult;
using testing::findOnPath;
using testing::runCommand;
using testing::TemporaryDirectory;

// One screen answer of the example running line, then the end.
using testing::kExampleAnswers;

std::string describe(const CommandResult& result) {
  return "exit " + std::to_string(result.exitStatus) + "\n" + result.output + result.errors;
}

const fs::path kManualPage = fs::path(TORVANEL_SOURCE_DIR) / "doc" / "torvanel.1";

// The copy at `program` answers the example exactly as the built program does.
void expectRunsLikeTheBuild(const fs::path& program) {
  const auto built = testing::runProgramWithInput(std::string(kExampleAnswers));
  const auto copy = runCommand({program.string()}, std::string(kExampleAnswers));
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

// The program at `path` has no symbol table left.
void expectStripped(const fs::path& program) {
  const auto sections = runCommand({"readelf", "--section-headers", "--wide", program.string()});
  ASSERT_TRUE(sections.succeeded()) << describe(sections);
  EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << program << " is not stripped";
}

// hardening-check finds everything Debian asks of a program, but the
// control-flow protection note: Debian 12's own start files (Scrt1.o, crti.o)
// carry none, so no program linked there has it, the system's own neither.
// Whether the program's code has it is checked below.
void expectHardened(const fs::path& program) {
  const auto check = runCommand({"hardening-check", "--nocfprotection", program.string()});
  ASSERT_NE(check.exitStatus, 127) << "hardening-check is not installed (Debian package devscripts)";
  EXPECT_TRUE(check.succeeded()) << describe(check);
  for (const char* feature : {"Stack protected: yes", "Fortify Source functions: yes", "Read-only relocations: yes",
                              "Immediate binding: yes"}) {
    EXPECT_NE(check.output.find(feature), std::string::npos) << feature << "\n" << check.output;
  }
}

TEST(Packaging, InstallPutsProgramAndManualPageUnderThePrefix) {
  TemporaryDirectory prefix;
  ASSERT_FALSE(prefix.path().empty());
  const auto install = runCommand({TORVANEL_CMAKE_COMMAND, "--install", TORVANEL_BINARY_DIR,
                                   "--prefix", prefix.path().string(), "--strip"});
  ASSERT_TRUE(install.succeeded()) << describe(install);
  expectInstalledFiles(prefix.path());
  expectStripped(prefix.path() / "bin" / "torvanel");
}

// The manual page is clean under both man readers a Debian machine has:
// groff, which man uses, with every warning on, and mandoc's checker.
struct ManualPageCheck {
  const char* name;
  std::vector<std::string> command;  // the page's path goes last
  const char* package;
};

void PrintTo(const ManualPageCheck& check, std::ostream* out) { *out << check.name; }

class ManualPage : public ::testing::TestWithParam<ManualPageCheck> {};

TEST_P(ManualPage, HasNoWarnings) {
  for (const fs::path& page : {kManualPage, kManualPage.parent_path() / "torvanel-card.1"}) {
    std::vector<std::string> command = GetParam().command;
    command.push_back(page.string());
    const auto check = runCommand(command);
    ASSERT_NE(check.exitStatus, 127) << command[0] << " is not installed (Debian package " << GetParam().package
                                     << ")";
    EXPECT_TRUE(check.succeeded()) << page << ": " << describe(check);
    EXPECT_EQ(check.output + check.errors, "") << page;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ManualPage,
                         ::testing::Values(ManualPageCheck{"groff", {"groff", "-man", "-ww", "-z"}, "groff-base"},
                                           ManualPageCheck{"mandoc", {"mandoc", "-T", "lint"}, "mandoc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sections a Debian manual page is expected to end with: who wrote it,
// under which licence, and the commands of the print queue it uses.
TEST(ManualPageSections, NameAuthorsLicenceAndThePrintQueueCommands) {
  const auto shown = runCommand({"groff", "-man", "-T", "utf8", "-P", "-cbou", kManualPage.string()});
  ASSERT_TRUE(shown.succeeded()) << describe(shown);
  const auto section = [&](const std::string& name) {
    const auto start = shown.output.find("\n" + name + "\n");
    if (start == std::string::npos) return std::string();
    const auto end = shown.output.find("\n\n", start + name.size() + 2);
    return shown.output.substr(start, end - start);
  };
  EXPECT_NE(section("AUTHORS").find("TORVANEL developers"), std::string::npos) << shown.output;
  EXPECT_NE(section("COPYRIGHT").find("MIT (Expat)"), std::string::npos) << shown.output;
  const std::string seeAlso = section("SEE ALSO");
  for (const char* page : {"lp(1)", "lpstat(1)", "lpoptions(1)", "cupsd(8)"}) {
    EXPECT_NE(seeAlso.find(page), std::string::npos) << page << " in\n" << seeAlso;
  }
}

// The source package holds the source tree and nothing that a build or Git
// leaves in it (the build folders of the tree, this one among them).
TEST(Packaging, SourcePackageHoldsTheSourceAlone) {
  TemporaryDirectory work;
  ASSERT_FALSE(work.path().empty());
  const auto pack = runCommand({TORVANEL_CPACK_COMMAND, "--config",
                                std::string(TORVANEL_BINARY_DIR) + "/CPackSourceConfig.cmake", "-B",
                                work.path().string()});
  ASSERT_TRUE(pack.succeeded()) << describe(pack);
  const fs::path tarball = work.path() / "torvanel-1.0.0.tar.gz";
  ASSERT_TRUE(fs::is_regular_file(tarball)) << pack.output;
  const auto listing = runCommand({"tar", "-tzf", tarball.string()});
  ASSERT_TRUE(listing.succeeded()) << describe(listing);
  std::istringstream entries(listing.output);
  std::vector<std::string> files;
  std::string entry;
  while (std::getline(entries, entry)) {
    EXPECT_TRUE(entry.starts_with("torvanel-1.0.0/")) << entry;
    const std::string inTree = entry.substr(std::min(entry.size(), std::string("torvanel-1.0.0/").size()));
    const std::string top = inTree.substr(0, inTree.find('/'));
    EXPECT_FALSE(top.starts_with("build") || top == ".git") << entry;
    files.push_back(inTree);
  }
  for (const char* file : {"CMakeLists.txt", "LICENSE", "README.md", "main.cc", "doc/torvanel.1", "scripts/run",
                           "scripts/deps.sh", "tests/packaging_test.cc"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file << " is missing";
  }
}

// -fcf-protection puts an end-branch mark at the start of every function
// that may be reached indirectly, main among them.
TEST(Packaging, ProgramCodeHasControlFlowProtectionOnX86) {
#if defined(__x86_64__) || defined(__i386__)
  if (!TORVANEL_HARDENED) GTEST_SKIP() << "a build without the hardening (sanitizers, or Debug)";
  const auto code = runCommand({"objdump", "--disassemble=main", TORVANEL_EXECUTABLE});
  ASSERT_TRUE(code.succeeded()) << describe(code);
  const auto start = code.output.find("<main>:\n");
  ASSERT_NE(start, std::string::npos) << code.output;
  const auto secondLine = code.output.find('\n', code.output.find('\n', start) + 1);
  const std::string first = code.output.substr(start, secondLine - start);
  EXPECT_NE(first.find("endbr"), std::string::npos) << first;
#else
  GTEST_SKIP() << "control-flow protection is an x86 feature";
#endif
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

  // Unpacked, the stripped program still runs and the page is the one we wrote.
  const fs::path root = work.path() / "root";
  const auto unpack = runCommand({"dpkg-deb", "--extract", deb.string(), root.string()});
  ASSERT_TRUE(unpack.succeeded()) << describe(unpack);
  expectInstalledFiles(root / "usr");
  expectStripped(root / "usr" / "bin" / "torvanel");
  if (TORVANEL_HARDENED) expectHardened(root / "usr" / "bin" / "torvanel");
}

// A packager's CFLAGS, CXXFLAGS and LDFLAGS (dpkg-buildflags, with the
// preprocessor's flags added as Debian's CMake helper adds them) reach every
// compilation of a profile-guided release build, the training copy's too,
// and a hardening feature they set is not set a second time. The flag that
// shows the way is one the build does not add of its own.
TEST(FreshBuild, PackagerFlagsReachTheTrainingCopyAndTheProgram) {
  if (findOnPath("dpkg-buildflags").empty()) GTEST_SKIP() << "dpkg-buildflags is not installed (dpkg-dev)";
  TemporaryDirectory work;
  ASSERT_FALSE(work.path().empty());
  const std::string marker = "-fstack-clash-protection";
  const auto flag = [](const char* name) {
    auto got = runCommand({"dpkg-buildflags", "--get", name});
    EXPECT_TRUE(got.succeeded()) << describe(got);
    return got.output.substr(0, got.output.find('\n'));
  };
  const std::string cxxflags = flag("CXXFLAGS") + " " + flag("CPPFLAGS") + " " + marker;
  const std::string ldflags = flag("LDFLAGS");
  ASSERT_NE(cxxflags.find("-D_FORTIFY_SOURCE="), std::string::npos) << cxxflags;
  const fs::path build = work.path() / "build";
  const auto configure = runCommand({"env", "CXXFLAGS=" + cxxflags, "LDFLAGS=" + ldflags, TORVANEL_CMAKE_COMMAND,
                                     "-S", TORVANEL_SOURCE_DIR, "-B", build.string(), "-DCMAKE_BUILD_TYPE=Release",
                                     "-DTORVANEL_TESTS=OFF"});
  ASSERT_TRUE(configure.succeeded()) << describe(configure);
  const auto made = runCommand({TORVANEL_CMAKE_COMMAND, "--build", build.string(), "--verbose", "--target",
                                "torvanel", "-j", "8"},
                               "", std::chrono::minutes(25));
  ASSERT_TRUE(made.succeeded()) << describe(made);

  // The compilations of main.cc: the training copy's and the program's.
  std::istringstream lines(made.output);
  std::string line;
  int compilations = 0;
  while (std::getline(lines, line)) {
    if (line.find(" -c ") == std::string::npos || !line.ends_with("/main.cc")) continue;
    ++compilations;
    EXPECT_NE(line.find(marker), std::string::npos) << line;
    const auto fortify = line.find("-D_FORTIFY_SOURCE=");
    ASSERT_NE(fortify, std::string::npos) << line;
    EXPECT_EQ(line.find("-D_FORTIFY_SOURCE=", fortify + 1), std::string::npos) << "set twice: " << line;
  }
  EXPECT_EQ(compilations, 2) << made.output;
  EXPECT_TRUE(fs::exists(build / "profile.stamp")) << "the build was not profile-guided";
  expectHardened(build / "torvanel");
}

}  // namespace
}  // namespace torvanel
