// torvanel.exe in wine's console, with the console on a pseudo-terminal and
// its screen read back through libvterm: the keys typed there reach the
// program as console key events, and must do what they do on a Linux
// terminal. Each check runs the Linux program the same way, as the oracle.
//
// Wine's console on a terminal passes the program's VT output through
// without reading it: it counts every byte of a control sequence as a cell
// and breaks the line where it believes column 80 lies. Rows with many
// sequences are therefore broken differently from Linux; the checks read
// what they need from the text around the prompts, not whole screens.
//
// The environment names the programs: TORVANEL_WINE (wine64),
// TORVANEL_WINDOWS_EXE (torvanel.exe), TORVANEL_WINDOWS_TESTS (the Windows
// unit tests); WINEPREFIX is wine's folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pty_session.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
// Wine starts its services with the first program: allow for it.
constexpr auto kStartWait = 60s;
constexpr auto kWait = 20s;
// How long a key that shows nothing is given before the next is typed.
constexpr auto kQuietKey = 200ms;
// The first entry's prompt (the instructions before it have "Distances:").
constexpr std::string_view kDistancePrompt = "Distance   ?";

enum class Build { Linux, Windows };

std::ostream& operator<<(std::ostream& out, Build build) {
  return out << (build == Build::Linux ? "Linux" : "Windows");
}

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> commandFor(Build build) {
  if (build == Build::Linux) return {TORVANEL_EXECUTABLE};
  return {fromEnvironment("TORVANEL_WINE"), fromEnvironment("TORVANEL_WINDOWS_EXE")};
}

// Every row's text, blanks removed, one after the other: what the program
// wrote whatever the rows it was broken into.
std::string screenText(const PtySession& session) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    for (char c : session.rowText(row)) {
      if (c != ' ') text += c;
    }
    text += '|';
  }
  return text;
}

// The text that stands between `from` and `to` on the screen (blanks
// removed, rows joined), or nullopt when they are not there in that order.
std::optional<std::string> textBetween(const PtySession& session, std::string_view from,
                                       std::string_view to) {
  const std::string text = screenText(session);
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = text.find(to, start + from.size());
  if (end == std::string::npos) return std::nullopt;
  std::string between = text.substr(start + from.size(), end - start - from.size());
  std::erase(between, '|');
  return between;
}

// Types each byte on its own (a key at a time) and lets the program take
// it before the next: whatever the program writes once it has the key (its
// echo, the cursor moved, hidden and shown again) lets the next one go. A
// key that changes nothing on the screen (F1 at an entry, and Up in wine's
// console) shows nothing; the next goes after kQuietKey. Escape sequences
// go whole, as a terminal sends them.
void typeKeys(PtySession& session, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const std::size_t written = session.output().size();
    session.send(key);
    session.waitForOutputPast(written, kQuietKey);
  }
}

// Past the first prompt's text, once the terminal is in raw mode: wine's
// console sets the mode only after the program's first screen has gone out,
// and keys typed before it are echoed by the terminal itself and reach the
// program as cooked lines (Enter as a line feed), so the first key waits.
bool waitForFirstPrompt(PtySession& session) {
  return session.waitForText("ENTER?", kStartWait) && session.waitForRawMode(kWait);
}

std::vector<std::string> eachCharacter(std::string_view text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

class WineConsole : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    if (GetParam() == Build::Windows) {
      ASSERT_FALSE(fromEnvironment("TORVANEL_WINE").empty()) << "TORVANEL_WINE is not set";
      ASSERT_FALSE(fromEnvironment("TORVANEL_WINDOWS_EXE").empty()) << "TORVANEL_WINDOWS_EXE is not set";
    }
  }

  // Started, and past the instructions to the first entry.
  std::unique_ptr<PtySession> startAtDistance() {
    auto session = std::make_unique<PtySession>(commandFor(GetParam()));
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(waitForFirstPrompt(*session)) << screenText(*session);
    typeKeys(*session, {"2", "\r"});
    EXPECT_TRUE(session->waitForText(kDistancePrompt, kWait)) << screenText(*session);
    return session;
  }
};

TEST_P(WineConsole, TheWorkedExampleTypedKeyByKeyGivesTheFigures) {
  auto session = startAtDistance();
  for (const char* answer : {"6", "45.4", "111.2", "2", "1.5", "17"}) {
    typeKeys(*session, eachCharacter(answer));
    typeKeys(*session, {"\r"});
  }
  ASSERT_TRUE(session->waitForText("Press ENTER", kWait)) << screenText(*session);
  const std::string screen = screenText(*session);
  EXPECT_NE(screen.find("EPR90.99999FFR81.50002|"), std::string::npos) << screen;
  EXPECT_NE(screen.find("TPR172.5E%52S-RATE941|"), std::string::npos) << screen;
  typeKeys(*session, {"\r"});
  ASSERT_TRUE(session->waitForText("Start over?", kWait)) << screenText(*session);
  typeKeys(*session, {"2", "\r"});
  EXPECT_TRUE(session->waitForExit(kWait).has_value()) << screenText(*session);
}

TEST_P(WineConsole, TheBreakKeyEndsWithBreak) {
  auto session = startAtDistance();
  typeKeys(*session, {"4", "\x03"});
  ASSERT_TRUE(session->waitForText("*Break*", kWait)) << screenText(*session);
  ASSERT_TRUE(session->waitForText("Hit any key", kWait)) << screenText(*session);
  session->pump(500ms);  // past the pause before the prompt takes a key
  session->send("x");
  EXPECT_TRUE(session->waitForExit(kWait).has_value()) << screenText(*session);
}

INSTANTIATE_TEST_SUITE_P(Builds, WineConsole, ::testing::Values(Build::Linux, Build::Windows),
                         [](const ::testing::TestParamInfo<Build>& info) {
                           return info.param == Build::Linux ? "Linux" : "Windows";
                         });

// The keys of the PC keyboard that wine delivers from a terminal, typed at
// the first entry: the entry the Linux program takes from them, the
// Windows program takes too. (Alt with a letter and Ctrl+Break do not come
// through wine's console, and Ctrl+\ there is the terminal's quit signal,
// which ends wine itself; the key events' own table covers them.)
struct EditCase {
  std::string name;
  std::vector<std::string> keys;
  std::string entry;  // what the Linux program takes, checked as well
};

std::ostream& operator<<(std::ostream& out, const EditCase& edit) { return out << edit.name; }

const EditCase kEditCases[] = {
    {"Backspace", {"7", "7", "\x7f", "6"}, "76"},
    {"LeftOverwrites", {"1", "2", "\x1b[D", "3"}, "13"},
    {"HomeThenType", {"3", "5", "\x1b[H", "9"}, "95"},
    {"EndThenType", {"3", "5", "\x1b[H", "\x1b[F", "4"}, "354"},
    {"InsertKey", {"3", "5", "\x1b[H", "\x1b[2~", "9"}, "935"},
    {"DeleteKey", {"3", "5", "\x1b[H", "\x1b[3~"}, "5"},
    {"CtrlLeftWordLeft", {"1", "2", "\x1b[1;5D", "9"}, "92"},
    {"CtrlEndErasesToTheEnd", {"3", "5", "\x1b[D", "\x1b[1;5F"}, "3"},
    {"CtrlUErasesTheLine", {"3", "5", "\x15", "6"}, "6"},
    {"CtrlKIsHome", {"3", "5", "\x0b", "9"}, "95"},
    {"UpDoesNothing", {"3", "\x1b[A", "5"}, "35"},
    {"F1DoesNothing", {"3", "\x1bOP", "5"}, "35"},
};

class WineConsoleKeys : public ::testing::TestWithParam<EditCase> {};

// The distance the program took from the keys: the value it shows beside
// "DISTANCE" once the rest of the example is answered (what it shows while
// the entry is edited passes through wine's line breaking, the figure it
// took does not).
std::optional<std::string> entryTyped(Build build, const EditCase& edit) {
  PtySession session(commandFor(build));
  if (!waitForFirstPrompt(session)) return std::nullopt;
  typeKeys(session, {"2", "\r"});
  if (!session.waitForText(kDistancePrompt, kWait)) return std::nullopt;
  typeKeys(session, edit.keys);
  typeKeys(session, {"\r"});
  for (const char* answer : {"45.4", "111.2", "2", "1.5"}) {
    typeKeys(session, eachCharacter(answer));
    typeKeys(session, {"\r"});
  }
  if (!session.waitForText("VARIANT", kWait)) return std::nullopt;
  return textBetween(session, "DISTANCE", "VARIANT");
}

TEST_P(WineConsoleKeys, EditTheEntryAsOnLinux) {
  ASSERT_FALSE(fromEnvironment("TORVANEL_WINE").empty()) << "TORVANEL_WINE is not set";
  const std::optional<std::string> linux = entryTyped(Build::Linux, GetParam());
  EXPECT_EQ(linux, GetParam().entry);
  EXPECT_EQ(entryTyped(Build::Windows, GetParam()), linux);
}

INSTANTIATE_TEST_SUITE_P(Table, WineConsoleKeys, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// The Windows unit tests that need a real console (a new window size in
// the console's own input queue, the control handler's endings, a console
// refusing VT sequences, the break key's two ways in) run in wine's console
// on a pseudo-terminal; told so, they fail rather than skip without one.
TEST(WineConsoleUnitTests, PassOnWinesConsole) {
  const std::string tests = fromEnvironment("TORVANEL_WINDOWS_TESTS");
  ASSERT_FALSE(fromEnvironment("TORVANEL_WINE").empty()) << "TORVANEL_WINE is not set";
  ASSERT_FALSE(tests.empty()) << "TORVANEL_WINDOWS_TESTS is not set";
  PtySession::Options options;
  options.environment.emplace_back("TORVANEL_WINE_CONSOLE", "1");
  PtySession session({fromEnvironment("TORVANEL_WINE"), tests,
                      "--gtest_filter=OnTheConsole.*:ConsoleResize.*:Windows/ConsoleBreak.*:"
                      "Windows/ConsoleControl.*:Windows/OlderConsole.*"},
                     options);
  ASSERT_TRUE(session.started());
  const std::optional<int> status = session.waitForExit(kStartWait * 2);
  ASSERT_TRUE(status.has_value()) << session.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << session.output();
}

}  // namespace
}  // namespace torvanel
