/*
 * Runs small shell scripts on the pseudo-terminal session and checks the screen, replies, modes
 * and wait status seen from the outside. Scripts draw with octal escapes, then either pause on
 * input or end by themselves. Output is read only while the session waits, so each check of the
 * screen comes after a wait for the text drawn last.
 */
#include "tests/pty_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace torvanel {
namespace {

using namespace std::chrono_literals;

// Returned as a temporary, which C++17 builds directly in the caller's variable; PtySession can be
// neither copied nor moved.
PtySession shell(const std::string& script) { return PtySession({"/bin/sh", "-c", script}); }

TEST(PtySession, ShowsWhatTheProgramDrawsAsATerminalWould) {
  PtySession session = shell(
      "printf '\\033[?25l\\033[4 q\\033[3;7Hhello\\a\\a\\033[10;1H\\342\\230\\272 smile'; "
      "read line; printf '\\033[12;1Hgot:%s' \"$line\"; read line");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForText("smile", 5s, 10));
  // The text starts at column 7, so six blanks and five letters make 11 bytes.
  EXPECT_EQ(session.rowText(3).substr(0, 11), "      hello");
  // The count is in bytes: U+263A takes three in UTF-8 and " smile" six, which makes 9.
  EXPECT_EQ(session.rowText(10).substr(0, 9), "\u263A smile");
  EXPECT_FALSE(session.cursorVisible());
  EXPECT_EQ(session.cursorShape(), 2);  // underline
  EXPECT_EQ(session.bellCount(), 2);
  EXPECT_EQ(session.cursorRow(), 10);
  // The face fills column 1, the blank 2 and "smile" 3 to 7, which leaves the cursor on 8.
  EXPECT_EQ(session.cursorColumn(), 8);

  // Typed keys reach the program; the terminal is still in cooked mode.
  session.send("abc\r");
  ASSERT_TRUE(session.waitForText("got:abc", 5s, 12));
  const auto settings = session.terminalSettings();
  ASSERT_TRUE(settings.has_value());
  EXPECT_NE(settings->c_lflag & ICANON, 0u);
  EXPECT_NE(settings->c_lflag & ECHO, 0u);
  session.send("\r");
  const auto status = session.waitForExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(PtySession, TerminalIsTwentyFiveByEightyWithTermAndModesTheProgramSees) {
  PtySession session = shell("stty raw -echo; stty size; echo \"TERM=$TERM\"; sleep 0.3");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForText("TERM=xterm-256color", 5s));
  EXPECT_TRUE(session.screen().showsText("25 80"));
  // The modes the program set are seen through the master.
  const auto settings = session.terminalSettings();
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->c_lflag & (ICANON | ECHO), 0u);
  ASSERT_TRUE(session.waitForExit(5s).has_value());
}

TEST(PtySession, ReportsExitStatusAndDeathBySignal) {
  PtySession exits = shell("exit 3");
  const auto exitStatus = exits.waitForExit(5s);
  ASSERT_TRUE(exitStatus.has_value());
  ASSERT_TRUE(WIFEXITED(*exitStatus));
  EXPECT_EQ(WEXITSTATUS(*exitStatus), 3);

  PtySession killed = shell("kill -TERM $$");
  const auto killedStatus = killed.waitForExit(5s);
  ASSERT_TRUE(killedStatus.has_value());
  ASSERT_TRUE(WIFSIGNALED(*killedStatus));
  EXPECT_EQ(WTERMSIG(*killedStatus), SIGTERM);
}

TEST(PtySession, ReadsLargeOutputWithoutTheProgramBlocking) {
  // Far more than a pty holds unread; the session keeps reading while it waits.
  PtySession session = shell("i=0; while [ $i -lt 2000 ]; do echo line $i; i=$((i+1)); done; echo done");
  ASSERT_TRUE(session.waitForText("done", 10s));
  EXPECT_TRUE(session.screen().showsText("line 1999"));
  // Each of the 2001 lines ends in a newline; the first 24 only move the cursor down to row 25,
  // and the rest scroll, about 1977 lines.
  EXPECT_GT(session.screen().linesScrolledOff(), 1900);
  ASSERT_TRUE(session.waitForExit(5s).has_value());
}

TEST(PtySession, AnswersTheProgramsQueriesAsATerminalDoes) {
  // A cursor position report comes back as typed input.
  PtySession session = shell(
      "stty raw -echo; printf '\\033[5;9H\\033[6n'; "
      "reply=$(dd bs=1 count=6 2>/dev/null); printf '\\033[1;1H[%s]' \"${reply#?}\"");
  // The reply is ESC [5;9R, six bytes, hence count=6; ${reply#?} drops the ESC, and the script's
  // own brackets surround what remains.
  ASSERT_TRUE(session.waitForText("[[5;9R]", 5s, 1));
  ASSERT_TRUE(session.waitForExit(5s).has_value());
}

TEST(PtySession, KillsAProgramThatIsStillRunning) {
  pid_t pid = 0;
  {
    PtySession session = shell("sleep 30");
    ASSERT_TRUE(session.started());
    // Copied out because the session is destroyed at the end of this block, before the process is
    // looked up.
    pid = session.pid();
  }
  // Reaped by the session: no such process is left.
  EXPECT_EQ(::kill(pid, 0), -1);
}

}  // namespace
}  // namespace torvanel
