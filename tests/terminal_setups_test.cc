// Whole runs of the program in the set-ups users have besides the usual
// UTF-8 xterm: a plain C locale, the Linux console, the keyboard a terminal
// while the screen goes to a file (with and without a controlling terminal
// to draw the typing on), a suspend and resume from the shell, and a
// terminal whose settings cannot be changed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/command_runner.h"
#include "tests/printed_example.h"
#include "tests/process_runner.h"
#include "tests/pty_session.h"
#include "tests/terminal_checks.h"
#include "tests/test_support.h"
#include "tests/transcript.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;
using testing::expectExitStatusZero;
using testing::kExampleAnswers;
using testing::kExampleTyped;
using testing::kInstructionPrompt;
using testing::kKeyPrompt;
using testing::kStartOverPrompt;
using testing::padded;
using testing::pressKeysUntilExit;
using testing::readFile;
using testing::screenDump;
using testing::typeAtPrompt;
using testing::TypedEntry;

constexpr auto kWait = testing::kProgramWait;

// Whether the terminal is in the program's raw mode: no line editing, no
// echo, no signals from keys.
bool inRawMode(const PtySession& session) {
  const std::optional<termios> modes = session.terminalSettings();
  return modes && (modes->c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// The state letter of a process as /proc shows it ('T' stopped), or 0.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// The first child of `parent` found in /proc, or nullopt.
std::optional<pid_t> childOf(pid_t parent) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<pid_t> found;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == parent) {
      found = static_cast<pid_t>(std::stol(name));
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// Sets a variable of the program's environment, in place of the session's
// own setting of it.
void setVariable(PtySession::Options& options, const std::string& name, const std::string& value) {
  for (auto& [known, setting] : options.environment) {
    if (known == name) {
      setting = value;
      return;
    }
  }
  options.environment.emplace_back(name, value);
}

// ---- The locale and the kind of terminal ----

struct KindCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;  // on top of the usual
  bool utf8;          // the locale is UTF-8
  bool linuxConsole;  // TERM=linux
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class TerminalKind : public ::testing::TestWithParam<KindCase> {};

// The worked example shows the same screens whatever the locale and the
// terminal; what differs is how characters beyond ASCII are drawn and how
// the cursor shape is set.
TEST_P(TerminalKind, WorkedExampleRunsToItsEnd) {
  const KindCase& c = GetParam();
  PtySession::Options options;
  for (const auto& [name, value] : c.environment) setVariable(options, name, value);
  PtySession session({TORVANEL_EXECUTABLE}, options);
  ASSERT_TRUE(typeAtPrompt(session, kExampleTyped[0]));
  ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 1)) << screenDump(session);
  // The euro sign as a UTF-8 terminal sends it: there a character without a
  // code page 437 code, refused with the bell; in a C locale three bytes,
  // each a code page 437 character (Γ é ¼) drawn as "?".
  const int bellsBefore = session.bellCount();
  session.send("\xe2\x82\xac");
  if (c.utf8) {
    ASSERT_TRUE(testing::waitUntil(session, [&] { return session.bellCount() > bellsBefore; }, kWait,
                                   "the bell"));
    EXPECT_EQ(session.rowText(1), padded("Distance   ? "));
  } else {
    ASSERT_TRUE(session.waitForText("Distance   ? ???", kWait, 1)) << screenDump(session);
    session.send("\x7f\x7f\x7f");  // Backspace takes them out again
    ASSERT_TRUE(testing::waitUntil(
        session, [&] { return session.rowText(1) == padded("Distance   ? "); }, kWait,
        "the three taken out"));
  }
  for (const TypedEntry& entry : std::span(kExampleTyped).subspan(1)) {
    ASSERT_TRUE(typeAtPrompt(session, entry));
  }
  ASSERT_TRUE(session.waitForText(kStartOverPrompt, kWait)) << screenDump(session);
  session.send("2\r");
  expectExitStatusZero(session.waitForExit(kWait));
  EXPECT_TRUE(session.screen().showsText("END")) << screenDump(session);

  const std::string& output = session.output();
  if (!c.utf8) {
    // Nothing but ASCII reaches a terminal that is not UTF-8.
    for (const char byte : output) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
  }
  // The entry cursor's shapes (underline, block) and the user's own shape at
  // the end: the Linux console's own sequence there, DECSCUSR elsewhere.
  const bool linuxShapes = output.find("\x1b[?2c") != std::string::npos &&
                           output.find("\x1b[?0c") != std::string::npos;
  const bool decscusr = output.find("\x1b[4 q") != std::string::npos ||
                        output.find("\x1b[0 q") != std::string::npos;
  EXPECT_EQ(linuxShapes, c.linuxConsole);
  EXPECT_EQ(decscusr, !c.linuxConsole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalKind,
    ::testing::Values(
        KindCase{"Utf8Xterm", {}, true, false},
        KindCase{"LangC", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C"}}, false, false},
        KindCase{"LinuxConsole", {{"TERM", "linux"}}, true, true},
        KindCase{"LinuxConsoleLangC",
                 {{"TERM", "linux"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C"}}, false, true}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ---- The keyboard a terminal, the screen a file ----

// Whether the text after the file's last line end holds `prompt`: the
// program has written the prompt and waits at it.
bool fileWaitsAt(const std::string& path, std::string_view prompt) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  for (;;) {
    const std::string bytes = readFile(path);
    const std::size_t lineStart = bytes.rfind('\n');
    const std::string_view last =
        std::string_view(bytes).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    if (last.find(prompt) != std::string_view::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(1000);
  }
}

struct SplitCase {
  const char* name;
  bool controllingTerminal;  // /dev/tty opens (the terminal is the session's)
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class KeysFromTheTerminal : public ::testing::TestWithParam<SplitCase> {};

// Standard input the terminal, standard output a file: the file gets what a
// redirected run of the same answers writes, and the typed characters are
// drawn on the terminal (/dev/tty) while they are typed. Started in a
// session of its own, the program has no /dev/tty to draw on: the keys are
// still read from the terminal and the file is the same.
TEST_P(KeysFromTheTerminal, FileGetsTheRedirectedRunsScreens) {
  const SplitCase& c = GetParam();
  testing::TemporaryDirectory folder;
  const std::string out = (folder.path() / "screens.txt").string();
  // setsid forks when the caller leads a process group, as the pty's first
  // process does, and waits (-w) for the program, whose status it returns.
  const std::string run = c.controllingTerminal ? "exec \"$0\" > \"$1\"" : "exec setsid -w \"$0\" > \"$1\"";
  if (!c.controllingTerminal) {
    // What the program meets there: /dev/tty does not open.
    PtySession probe({"/bin/sh", "-c", "exec setsid -w sh -c ': < /dev/tty' 2>/dev/null"});
    const std::optional<int> status = probe.waitForExit(kWait);
    ASSERT_TRUE(status && WIFEXITED(*status));
    ASSERT_NE(WEXITSTATUS(*status), 0) << "/dev/tty opened in a session of its own";
  }
  PtySession session({"/bin/sh", "-c", run, TORVANEL_EXECUTABLE, out});
  for (const TypedEntry& entry : kExampleTyped) {
    ASSERT_TRUE(fileWaitsAt(out, entry.prompt)) << "never at \"" << entry.prompt << "\"\n" << readFile(out);
    ASSERT_TRUE(inRawMode(session)) << "the keyboard is not in raw mode";
    if (entry.keys == "45.4\r" && c.controllingTerminal) {
      // An entry typed but not yet finished is drawn on the terminal, and
      // is not in the file before its end.
      session.send("45.4");
      EXPECT_TRUE(session.waitForText("45.4", kWait)) << screenDump(session);
      EXPECT_FALSE(readFile(out).ends_with("45.4")) << "the entry reached the file before its end";
      session.send("\r");
      continue;
    }
    session.send(entry.keys);
  }
  ASSERT_TRUE(fileWaitsAt(out, kStartOverPrompt)) << readFile(out);
  session.send("2\r");
  expectExitStatusZero(session.waitForExit(kWait));
  if (!c.controllingTerminal) {
    // Without a terminal to draw on, nothing of the run reached it.
    EXPECT_EQ(session.output().find("45.4"), std::string::npos) << screenDump(session);
  }
  const testing::ProcessResult redirected = testing::runProgramWithInput(std::string(kExampleAnswers));
  ASSERT_TRUE(redirected.exited);
  EXPECT_TRUE(redirected.output.ends_with("END\r\n"));
  EXPECT_EQ(readFile(out), redirected.output);
}

INSTANTIATE_TEST_SUITE_P(Table, KeysFromTheTerminal,
                         ::testing::Values(SplitCase{"DrawnOnDevTty", true},
                                           SplitCase{"NoControllingTerminal", false}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Suspended and resumed from the shell ----

// SIGTSTP (a job-control shell's suspend) gives the terminal its own
// settings back and stops the program; SIGCONT (the shell's fg) takes raw
// mode again and draws the whole screen anew, and the run goes on. The
// shell waits for a line between the two, so that the stopped program's
// terminal can be looked at.
TEST(SuspendAndResume, StopGivesTheSettingsBackAndContinueRedrawsTheScreen) {
  PtySession session({"/bin/bash", "-c",
                      testing::withOwnTerminalSettings("set -m; \"$0\"; read line; fg"),
                      TORVANEL_EXECUTABLE});
  ASSERT_TRUE(session.waitForText("ready", kWait)) << screenDump(session);
  const std::optional<termios> before = session.terminalSettings();
  ASSERT_TRUE(before.has_value());
  session.send("\r");
  ASSERT_TRUE(session.waitForText(kInstructionPrompt, kWait, 23)) << screenDump(session);
  const std::optional<pid_t> program = childOf(session.pid());
  ASSERT_TRUE(program.has_value()) << "no program under the shell";
  ASSERT_TRUE(inRawMode(session));

  ASSERT_EQ(::kill(*program, SIGTSTP), 0);
  ASSERT_TRUE(testing::waitUntil(session, [&] { return processState(*program) == 'T'; }, kWait,
                                 "the program stopped"));
  const std::optional<termios> stopped = session.terminalSettings();
  ASSERT_TRUE(stopped.has_value());
  testing::expectSameSettings(*before, *stopped);
  // The shell has said so below the program's screen.
  ASSERT_TRUE(session.waitForText("Stopped", kWait)) << screenDump(session);

  session.send("\r");  // the shell's line: then fg
  const std::vector<std::string>& instructions = testing::instructionRows();
  ASSERT_TRUE(testing::waitUntil(
      session,
      [&] {
        return processState(*program) != 'T' && inRawMode(session) &&
               session.rowText(1) == padded(instructions[0]) &&
               session.rowText(23) == padded(kInstructionPrompt) && !session.screen().showsText("Stopped");
      },
      kWait, "the screen drawn anew in raw mode"))
      << screenDump(session);
  for (std::size_t row = 0; row < instructions.size(); ++row) {
    EXPECT_EQ(session.rowText(static_cast<int>(row) + 1), padded(instructions[row])) << "row " << row + 1;
  }
  EXPECT_EQ(session.cursorRow(), 23);
  EXPECT_EQ(session.cursorColumn(), static_cast<int>(kInstructionPrompt.size()) + 1);

  // The run goes on: the screen answer, then the break key.
  session.send("2\r");
  ASSERT_TRUE(session.waitForText("Distance   ? ", kWait, 1)) << screenDump(session);
  session.send("\x03");
  ASSERT_TRUE(session.waitForText(kKeyPrompt, kWait)) << screenDump(session);
  expectExitStatusZero(pressKeysUntilExit(session));
  const std::optional<termios> after = session.terminalSettings();
  ASSERT_TRUE(after.has_value());
  testing::expectSameSettings(*before, *after);
}

// ---- A terminal whose settings cannot be changed ----

// The program started in the background of a job-control shell whose job
// has no parent left in the session (an orphaned process group): the
// system refuses it the terminal's settings (EIO). Nothing on the terminal
// changes; the short report goes to standard output, and the program ends
// with exit status 0.
TEST(TerminalSetup, SettingsThatCannotBeSetGiveTheShortReport) {
  testing::TemporaryDirectory folder;
  const std::string out = (folder.path() / "out.txt").string();
  const std::string statusFile = out + ".status";
  // The subshell starts the job and ends; the job waits until the subshell
  // is gone (its group then has no parent in the session), then runs the
  // program on the terminal (a job started with & would get /dev/null) and
  // writes down its exit status.
  const std::string job =
      "while kill -0 \"$2\" 2>/dev/null; do sleep 0.01; done; "
      "\"$0\" < /dev/tty > \"$1\"; echo $? > \"$1.status\"";
  PtySession session(
      {"/bin/bash", "-c",
       testing::withOwnTerminalSettings("set -m; (subshell=$BASHPID; sh -c '" + job +
                                        "' \"$0\" \"$1\" \"$subshell\" &); exec sleep 60"),
       TORVANEL_EXECUTABLE, out});
  ASSERT_TRUE(session.waitForText("ready", kWait)) << screenDump(session);
  const std::optional<termios> before = session.terminalSettings();
  ASSERT_TRUE(before.has_value());
  session.send("\r");
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (readFile(statusFile).empty() && std::chrono::steady_clock::now() < deadline) session.pump(5ms);
  ASSERT_EQ(readFile(statusFile), "0\n") << "the program did not end with status 0\n"
                                          << screenDump(session) << readFile(out);
  EXPECT_EQ(readFile(out), "\r\nError during run-time initialization\r\n");
  const std::optional<termios> after = session.terminalSettings();
  ASSERT_TRUE(after.has_value());
  testing::expectSameSettings(*before, *after);
  EXPECT_FALSE(session.screen().showsText("2=NO..3=YES")) << screenDump(session);
}

}  // namespace
}  // namespace torvanel
