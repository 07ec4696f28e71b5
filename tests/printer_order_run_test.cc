// Which device the program prints on: the parallel port /dev/lp0 when it is
// there, else the USB printer /dev/usb/lp0. The program runs in a user and
// mount namespace of its own, where /dev is a folder of the test's holding
// the printer devices each case wants: pseudo-terminal slaves bound in,
// which are real character devices, read back on their masters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/command_runner.h"
#include "tests/printed_example.h"

namespace torvanel {
namespace {

// One end of a printer: the slave the program writes to, the master the
// test reads.
struct PtyPrinter {
  int master = -1;
  int slave = -1;
  std::string path;
  PtyPrinter() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios modes{};
    ::tcgetattr(slave, &modes);
    ::cfmakeraw(&modes);  // the bytes pass as they are
    ::tcsetattr(slave, TCSANOW, &modes);
    path = ::ttyname(slave);
  }
  ~PtyPrinter() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  // What has arrived, read until `least` bytes are there or the time is up.
  std::string received(std::size_t least, std::chrono::milliseconds limit) const {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      pollfd readable{master, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      const int wait = bytes.size() >= least || left.count() <= 0 ? 0 : static_cast<int>(left.count());
      if (::poll(&readable, 1, wait) <= 0) return bytes;
      char block[4096];
      const ssize_t n = ::read(master, block, sizeof block);
      if (n <= 0) return bytes;
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }
};

struct OrderCase {
  const char* name;
  bool parallel;  // /dev/lp0 is there
  bool usb;       // /dev/usb/lp0 is there
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class PrinterOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PrinterOrder, TheSummaryLineGoesToTheFirstPrinterThere) {
  if (!testing::runCommand({"unshare", "-rm", "true"}).succeeded()) {
    GTEST_SKIP() << "no user and mount namespaces on this machine";
  }
  const OrderCase& c = GetParam();
  PtyPrinter parallel;
  PtyPrinter usb;
  ASSERT_FALSE(parallel.path.empty());
  ASSERT_FALSE(usb.path.empty());
  testing::TemporaryDirectory folder;
  const std::string dev = (folder.path() / "dev").string();
  std::string script = "set -e; mkdir -p \"$1/usb\"; : > \"$1/null\"; mount --bind /dev/null \"$1/null\"; ";
  if (c.parallel) script += ": > \"$1/lp0\"; mount --bind \"$2\" \"$1/lp0\"; ";
  if (c.usb) script += ": > \"$1/usb/lp0\"; mount --bind \"$3\" \"$1/usb/lp0\"; ";
  script += "mount --rbind \"$1\" /dev; exec \"$0\"";
  const testing::CommandResult run =
      testing::runCommand({"unshare", "-rm", "sh", "-c", script, TORVANEL_EXECUTABLE, dev,
                           parallel.path, usb.path},
                          testing::kPrintedAnswer);
  ASSERT_TRUE(run.succeeded()) << run.errors;
  EXPECT_TRUE(run.output.ends_with("END\r\n")) << run.output;

  const std::string line = std::string(testing::kSummaryLine);
  const PtyPrinter& chosen = c.parallel ? parallel : usb;
  const PtyPrinter& other = c.parallel ? usb : parallel;
  EXPECT_EQ(chosen.received(line.size(), std::chrono::seconds(5)), line);
  EXPECT_EQ(other.received(0, std::chrono::milliseconds(0)), "");
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterOrder,
                         ::testing::Values(OrderCase{"ParallelPortBeforeUsb", true, true},
                                           OrderCase{"OnlyTheUsbPrinter", false, true},
                                           OrderCase{"OnlyTheParallelPort", true, false}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace torvanel
