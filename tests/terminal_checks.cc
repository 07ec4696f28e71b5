/*
 * Compares and captures terminal settings, waits on a session's screen, and scans raw program
 * output for characters drawn under a moved, visible cursor. The waits test their condition
 * against the session and, on a timeout, return a failure that carries a dump of the screen, so a
 * failed test shows what the terminal held. The functions share no state of their own: what lasts
 * between calls lives in the session passed in.
 */
#include "tests/terminal_checks.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace torvanel::testing {

std::string padded(std::string_view text, int width) {
  std::string row(text);
  // Text already at or over the width is returned whole, never cut. The width counts bytes, so a
  // UTF-8 glyph of three bytes uses up three of it.
  if (static_cast<int>(row.size()) < width) row.resize(static_cast<std::size_t>(width), ' ');
  return row;
}

std::string withOwnTerminalSettings(std::string_view run) {
  // The settings are changed before "ready" is printed, so whoever waits for that word reads the
  // changed ones.
  return "stty intr ^X -echoctl; echo ready; read line; " + std::string(run);
}

void expectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// Unlike expectSameSettings, this leaves the line speeds out and reports no test failure.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios freshTerminalSettings() {
  int master = -1;
  int slave = -1;
  termios settings{};
  // If no pseudo-terminal can be opened, the result stays all zeros and no error is reported.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(master);
    ::close(slave);
  }
  return settings;
}

std::string screenDump(const PtySession& session) {
  std::string dump;
  for (int row = 1; row <= session.screen().rows(); ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number;
    dump += session.rowText(row);
    dump += "|\n";
  }
  dump += "cursor at row " + std::to_string(session.cursorRow()) + ", column " +
          std::to_string(session.cursorColumn()) +
          (session.cursorVisible() ? ", shown" : ", hidden") + "\n";
  return dump;
}

::testing::AssertionResult waitUntil(PtySession& session, const std::function<bool()>& condition,
                                     std::chrono::milliseconds timeout, std::string_view what) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "never saw " << what << "\n" << screenDump(session);
    }
    session.pump(std::chrono::milliseconds(10));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult typeAtPrompt(PtySession& session, const TypedEntry& entry,
                                        std::chrono::milliseconds timeout) {
  if (!session.waitForText(entry.prompt, timeout, entry.row)) {
    return ::testing::AssertionFailure() << "never saw \"" << entry.prompt << "\" on row " << entry.row
                                         << "\n" << screenDump(session);
  }
  session.send(entry.keys);
  return ::testing::AssertionSuccess();
}

std::optional<int> pressKeysUntilExit(PtySession& session, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    session.send("x");
    if (const auto status = session.waitForExit(std::chrono::milliseconds(100))) return status;
  }
  return std::nullopt;
}

void expectExitStatusZero(const std::optional<int>& status) {
  // A failed ASSERT leaves just this function; the caller runs on.
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

std::size_t firstCharacterDrawnUnderVisibleCursor(std::string_view output) {
  constexpr char kEscape = '\x1b';
  bool visible = true;
  bool moved = false;  // the cursor was moved since it was shown
  std::size_t i = 0;
  while (i < output.size()) {
    const auto byte = static_cast<unsigned char>(output[i]);
    if (byte == kEscape && i + 1 < output.size() && output[i + 1] == '[') {
      // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, one final byte.
      std::size_t end = i + 2;
      while (end < output.size() && static_cast<unsigned char>(output[end]) >= 0x20 &&
             static_cast<unsigned char>(output[end]) <= 0x3F) {
        ++end;
      }
      const std::string_view sequence = output.substr(i, end + 1 - i);
      // Any sequence but "show" counts as a move, even a colour change. In ESC[?25l A ESC[?25h
      // ESC[1;2H B, showing clears the flag, the last sequence sets it, and B is reported at
      // offset 19.
      moved = moved || sequence != "\x1b[?25h";
      if (sequence == "\x1b[?25l") visible = false;
      if (sequence == "\x1b[?25h") {
        visible = true;
        moved = false;
      }
      // For a sequence cut off by the end of the output, this steps past the end and the loop
      // stops.
      i = end + 1;
    } else if (byte == kEscape) {
      moved = true;
      i += 2;
    } else if (byte < 0x20 || byte == 0x7F) {
      // The bell is the one control byte that leaves the cursor where it is.
      moved = moved || byte != '\a';
      ++i;
    } else {
      // Drawing does not set the moved flag, so text typed after "show" passes. UTF-8 bytes land
      // here too, giving the offset of a glyph's first byte.
      if (visible && moved) return i;
      ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace torvanel::testing
