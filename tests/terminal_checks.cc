#include "tests/terminal_checks.h"

#include <cstdio>

namespace torvanel::testing {

std::string padded(std::string_view text, int width) {
  std::string row(text);
  if (static_cast<int>(row.size()) < width) row.resize(static_cast<std::size_t>(width), ' ');
  return row;
}

std::string withOwnTerminalSettings(std::string_view run) {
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
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "never saw " << what << "\n" << screenDump(session);
    }
    session.pump(std::chrono::milliseconds(10));
  }
  return ::testing::AssertionSuccess();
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
      moved = moved || sequence != "\x1b[?25h";
      if (sequence == "\x1b[?25l") visible = false;
      if (sequence == "\x1b[?25h") {
        visible = true;
        moved = false;
      }
      i = end + 1;
    } else if (byte == kEscape) {
      moved = true;
      i += 2;
    } else if (byte < 0x20 || byte == 0x7F) {
      moved = moved || byte != '\a';
      ++i;
    } else {
      if (visible && moved) return i;
      ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace torvanel::testing
