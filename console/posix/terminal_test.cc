#include "console/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/cp437.h"
#include "tests/ending_signals.h"
#include "tests/pty_session.h"
#include "tests/terminal_image.h"

namespace torvanel {
namespace {

using namespace std::chrono_literals;

constexpr TerminalTraits kXterm{true, false};

void writeText(ScreenModel& model, int row, int column, std::string_view text) {
  for (char c : text) model.setCell(row, column++, static_cast<std::uint8_t>(c));
}

// ---- Session, raw mode and keyboard on a real pseudo-terminal ----

struct PtyPair {
  int master = -1;
  int slave = -1;
  PtyPair(int rows = 25, int columns = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) == 0) {
      ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  termios settings() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  // Everything the program side has written so far.
  std::string drain() const {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      pollfd readable{master, POLLIN, 0};
      if (::poll(&readable, 1, 20) <= 0) return bytes;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  void type(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void expectRaw(const termios& t) {
  EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL | INLCR | IGNCR | BRKINT | PARMRK | ISTRIP | IXOFF | IXANY), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

constexpr std::string_view kEndAt7x3 = "\x1b[0m\x1b[r\x1b[7;3H\x1b[?25h\x1b[0 q\x1b[?7h";

TEST(TerminalSession, RawModeWhileActiveAndTheTerminalGivenBackAtTheEnd) {
  PtyPair pty;
  ASSERT_GE(pty.slave, 0);
  const termios original = pty.settings();
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    TerminalSession session;
    ASSERT_TRUE(session.beginOn(pty.slave, pty.slave, kXterm));
    expectRaw(pty.settings());
    ASSERT_NE(session.presenter(), nullptr);
    ASSERT_NE(session.keyboard(), nullptr);

    ScreenModel model;
    writeText(model, 6, 1, "drawn");
    model.moveCursor(7, 3);
    session.presenter()->present(model);
    VtermScreen terminal;
    terminal.feed(pty.drain());
    EXPECT_EQ(testing::viewMismatch(terminal, model, 1, 1), "");

    session.end();
    EXPECT_TRUE(sameSettings(pty.settings(), original));
    EXPECT_EQ(pty.drain(), kEndAt7x3);
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // Twice is harmless, and nothing is drawn after the end.
    session.end();
    session.presenter()->present(model);
    EXPECT_EQ(pty.drain(), "");
  }
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

TEST(TerminalSession, DestructorGivesTheTerminalBack) {
  PtyPair pty;
  const termios original = pty.settings();
  {
    TerminalSession session;
    ASSERT_TRUE(session.beginOn(pty.slave, -1, kXterm));
    EXPECT_EQ(session.presenter(), nullptr);
    expectRaw(pty.settings());
  }
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

// The screen is 80 x 25 whatever the terminal's size; the terminal shows as
// much of it as it has room for.
TEST(TerminalSession, ScreenTakesTheTerminalsSize) {
  const struct {
    int rows, columns, viewRows, viewColumns;
  } cases[] = {{25, 80, 25, 80}, {50, 132, 25, 80}, {20, 60, 20, 60}, {24, 100, 24, 80}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    PtyPair pty(c.rows, c.columns);
    TerminalSession session;
    ASSERT_TRUE(session.beginOn(-1, pty.slave, kXterm));
    ASSERT_NE(session.presenter(), nullptr);
    const TerminalView& view = session.presenter()->presenter().view();
    EXPECT_EQ(view.rows(), c.viewRows);
    EXPECT_EQ(view.columns(), c.viewColumns);
    EXPECT_EQ(session.keyboard(), nullptr);
  }
}

// Whether a thread of this process is asleep in the kernel (waiting, not
// running or ready to run), as /proc shows it.
bool threadSleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // "tid (name) S ...": the state follows the name's closing parenthesis.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A terminal that its owner left non-blocking, and that stops taking output
// for longer than a moment (scroll lock, a slow link): the burst waits for
// it, as on a blocking terminal, instead of being given up half-way and
// leaving the screen unlike the model.
TEST(TerminalSession, NonBlockingTerminalThatStallsGetsTheWholeBurst) {
  PtyPair pty;
  TerminalSession session;
  ASSERT_TRUE(session.beginOn(-1, pty.slave, kXterm));
  ASSERT_NE(session.presenter(), nullptr);
  pty.drain();
  ASSERT_EQ(::fcntl(pty.slave, F_SETFL, ::fcntl(pty.slave, F_GETFL) | O_NONBLOCK), 0);
  // The terminal's output stopped, as scroll lock or Ctrl+S stops it: it
  // takes nothing until started again.
  ASSERT_EQ(::tcflow(pty.slave, TCOOFF), 0);
  ASSERT_EQ(::write(pty.slave, "z", 1), -1);
  ASSERT_EQ(errno, EAGAIN);

  // The terminal's output starts again only once the presenter waits for
  // it (asleep in the kernel), and then after a stall longer than the
  // second a careless wait would give up after; the presenter must not
  // have returned during the stall.
  const pid_t presenting = ::gettid();
  std::atomic<bool> presented = false;
  std::atomic<bool> sawItWait = false;
  std::atomic<bool> returnedDuringStall = false;
  std::string seen;
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!presented && std::chrono::steady_clock::now() < deadline) {
      if (threadSleeps(presenting)) {
        sawItWait = true;
        break;
      }
      ::usleep(200);
    }
    // The stall itself: not a guess at when something has happened, but
    // how long the terminal takes nothing.
    std::this_thread::sleep_for(1500ms);
    returnedDuringStall = presented.load();
    ::tcflow(pty.slave, TCOON);
    seen = pty.drain();
  });
  ScreenModel model;
  writeText(model, 3, 5, "SEEN AFTER THE STALL");
  session.presenter()->present(model);
  presented = true;
  reader.join();
  seen += pty.drain();
  EXPECT_TRUE(sawItWait) << "the presenter never waited for the terminal";
  EXPECT_FALSE(returnedDuringStall) << "the presenter gave up on the stalled terminal";
  EXPECT_NE(seen.find("SEEN AFTER THE STALL"), std::string::npos);
}

TEST(TerminalSession, FailsWhenSettingsCannotBeReadAndChangesNothing) {
  PtyPair pty;
  const termios original = pty.settings();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  TerminalSession session;
  EXPECT_FALSE(session.beginOn(pty.slave, pipeFds[1], kXterm));
  EXPECT_TRUE(sameSettings(pty.settings(), original));
  EXPECT_EQ(session.presenter(), nullptr);
  EXPECT_EQ(session.keyboard(), nullptr);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

// Whether `count` typed bytes have reached the terminal's input, within a
// few seconds (what the master types arrives a moment later).
bool typedBytesArrive(int fd, int count) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(200);
  }
}

// A keyboard on a pty in raw mode; the master types.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.slave, 0);
    ASSERT_TRUE(raw_.enter());
  }
  PtyPair pty_;
  RawModeGuard raw_{pty_.slave};
  TerminalKeyboard keyboard_{pty_.slave, true};
};

TEST_F(KeyboardOnPty, ReadsKeysAsTheTerminalSendsThem) {
  pty_.type("7\x1b[1;5D\x03\xc3\xa9\x7f");
  EXPECT_EQ(keyboard_.readKey(), characterKey('7'));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::WordLeft));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::Break));
  EXPECT_EQ(keyboard_.readKey(), characterKey(0x82));
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::Backspace));
}

TEST_F(KeyboardOnPty, LoneEscComesAfterTheShortWait) {
  pty_.type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::EraseLine));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs - 5));
  EXPECT_LT(waited, 1s);
}

TEST_F(KeyboardOnPty, TypedAheadKeysAreWaitingUntilDiscarded) {
  EXPECT_FALSE(keyboard_.keyWaiting());
  pty_.type("abc\x1b[A");
  ASSERT_TRUE(typedBytesArrive(pty_.slave, 6));
  EXPECT_TRUE(keyboard_.keyWaiting());
  EXPECT_EQ(keyboard_.readKey(), characterKey('a'));  // the rest is decoded, held
  pty_.type("more");
  ASSERT_TRUE(typedBytesArrive(pty_.slave, 4));  // still in the terminal, not read
  keyboard_.discardTypedAhead();
  EXPECT_FALSE(keyboard_.keyWaiting());
  pty_.type("z");
  EXPECT_EQ(keyboard_.readKey(), characterKey('z'));
}

TEST_F(KeyboardOnPty, WaitForAnyKeyTakesOneKey) {
  pty_.type("xy");
  keyboard_.waitForAnyKey();
  EXPECT_EQ(keyboard_.readKey(), characterKey('y'));
}

TEST_F(KeyboardOnPty, TerminalGoneEndsTheInputAfterWhatCameBefore) {
  // An Esc already read but still waiting for its wait when the terminal
  // hangs up is still the Esc key.
  pty_.type("\x1b");
  ASSERT_TRUE(typedBytesArrive(pty_.slave, 1));
  ASSERT_TRUE(keyboard_.keyWaiting());
  ::close(pty_.master);
  pty_.master = -1;
  EXPECT_EQ(keyboard_.readKey(), actionKey(KeyAction::EraseLine));
  EXPECT_EQ(keyboard_.readKey(), std::nullopt);
  EXPECT_FALSE(keyboard_.keyWaiting());
  keyboard_.waitForAnyKey();  // returns at once
  EXPECT_EQ(keyboard_.readKey(), std::nullopt);
}

// ---- Signals, in a child process that owns a session ----

// Runs `body` in a child with a session on the pty; the child writes one
// byte to the returned pipe once its screen is drawn, then runs until told.
class ChildWithSession {
 public:
  ChildWithSession(const PtyPair& pty, std::function<void(TerminalSession&)> afterDrawing) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setpgid(0, 0);  // a job of its own, as under a shell
      TerminalSession session;
      if (!session.beginOn(pty.slave, pty.slave, kXterm)) ::_exit(2);
      ScreenModel model;
      writeText(model, 6, 1, "ALIVE");
      model.moveCursor(7, 3);
      model.showCursor(CursorShape::Block);
      session.presenter()->present(model);
      if (::write(ready[1], "r", 1) != 1) ::_exit(3);
      afterDrawing(session);
      ::_exit(0);
    }
    ::close(ready[1]);
    pollfd readable{ready[0], POLLIN, 0};
    char byte = 0;
    ready_ = ::poll(&readable, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~ChildWithSession() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // The wait status once the child stops or ends (within 5 s).
  std::optional<int> waitForChange(bool stops) {
    for (int tries = 0; tries < 500; ++tries) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG | (stops ? WUNTRACED : 0));
      if (done == pid_) {
        reaped_ = !WIFSTOPPED(status);
        return status;
      }
      ::usleep(10000);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  bool reaped_ = false;
};

TEST(TerminalSessionSignals, EndingSignalGivesTheTerminalBackThenKills) {
  for (const int sig : testing::kEndingSignals) {
    SCOPED_TRACE(strsignal(sig));
    PtyPair pty;
    const termios original = pty.settings();
    ChildWithSession child(pty, [](TerminalSession&) {
      for (;;) ::pause();
    });
    ASSERT_TRUE(child.ready());
    pty.drain();
    ::kill(child.pid(), sig);
    const auto status = child.waitForChange(false);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), sig);
    EXPECT_TRUE(sameSettings(pty.settings(), original));
    EXPECT_EQ(pty.drain(), kEndAt7x3);
  }
}

// Never reached: it only keeps the compiler from seeing an endless recursion.
volatile int deepestCall = -1;

int callDeeper(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == deepestCall) return frame[0];
  return callDeeper(depth + 1) + frame[0];
}

// A fault of the program itself, and the hardest one: the stack overflows.
// The handler cannot run on that stack; on a stack of its own it gives the
// terminal back, and the process dies of SIGSEGV.
TEST(TerminalSessionSignals, StackOverflowGivesTheTerminalBackThenDiesOfIt) {
  PtyPair pty;
  const termios original = pty.settings();
  ChildWithSession child(pty, [](TerminalSession&) {
    const rlimit smallStack{512 * 1024, 512 * 1024};
    ::setrlimit(RLIMIT_STACK, &smallStack);
    ::_exit(callDeeper(0) == 0 ? 4 : 5);
  });
  ASSERT_TRUE(child.ready());
  const auto status = child.waitForChange(false);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit " << WEXITSTATUS(*status);
  EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
  EXPECT_TRUE(sameSettings(pty.settings(), original));
  EXPECT_TRUE(pty.drain().ends_with(kEndAt7x3));
}

TEST(TerminalSessionSignals, StopGivesTheTerminalBackAndContinueRepaints) {
  PtyPair pty;
  const termios original = pty.settings();
  ChildWithSession child(pty, [](TerminalSession& session) {
    // Waits for keys as the line editor does; 'q' ends the run.
    while (auto key = session.keyboard()->readKey()) {
      if (*key == characterKey('q')) break;
    }
    session.end();
  });
  ASSERT_TRUE(child.ready());
  VtermScreen terminal;
  terminal.feed(pty.drain());

  ::kill(child.pid(), SIGTSTP);
  const auto stopped = child.waitForChange(true);
  ASSERT_TRUE(stopped.has_value());
  ASSERT_TRUE(WIFSTOPPED(*stopped));
  EXPECT_TRUE(sameSettings(pty.settings(), original));
  const std::string givenBack = pty.drain();
  EXPECT_EQ(givenBack, kEndAt7x3);
  terminal.feed(givenBack);
  terminal.feed("\x1b[2J\x1b[1;1H$ jobs\r\n[1]+ Stopped\r\n");

  ::kill(child.pid(), SIGCONT);
  std::string repainted;
  for (int tries = 0; tries < 100 && repainted.find("ALIVE") == std::string::npos; ++tries) {
    repainted += pty.drain();
  }
  terminal.feed(repainted);
  expectRaw(pty.settings());
  EXPECT_TRUE(terminal.showsText("ALIVE", 6));
  EXPECT_FALSE(terminal.showsText("Stopped"));
  // The cursor is back, in its place and shape (the stop gave the user's
  // shape back).
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_EQ(terminal.cursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(terminal.cursorRow(), 7);
  EXPECT_EQ(terminal.cursorColumn(), 3);

  pty.type("q");
  const auto exited = child.waitForChange(false);
  ASSERT_TRUE(exited.has_value());
  ASSERT_TRUE(WIFEXITED(*exited));
  EXPECT_EQ(WEXITSTATUS(*exited), 0);
  EXPECT_TRUE(sameSettings(pty.settings(), original));
}

}  // namespace
}  // namespace torvanel
