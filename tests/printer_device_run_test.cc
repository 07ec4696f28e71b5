// The printer device in whole runs: a FIFO standing at the printer's path,
// with nobody reading it, is no printer, and the run must not wait for a
// reader; a printer that stops taking bytes ends the run after the time-out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "tests/in_process_run.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"

namespace torvanel {
namespace {

TEST(PrinterDeviceRun, FifoAtThePrinterPathIsDeviceUnavailableAtOnce) {
  const testing::PrinterlessRun run{.input = std::string(testing::kPrintedAnswer),
                                    .fifoAtPrinterPath = true};
  const std::string unavailable = testing::printerlessRunUnavailable(run);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  const testing::CommandResult result = testing::runWithoutPrinterDevice(run);
  ASSERT_NE(result.exitStatus, testing::kNoPrivateDevices)
      << "no private /dev could be made: " << result.errors;
  EXPECT_FALSE(result.timedOut) << "the program waited at the FIFO";
  EXPECT_TRUE(result.succeeded()) << result.errors;
  EXPECT_TRUE(testing::endsWithFailureReport(result.output, "Device unavailable")) << result.output;
}

// A printer that takes no byte: a pseudo-terminal whose other end is not
// read, its buffer already full. The whole printed answer runs in process
// with the real device operations and a short time-out.
TEST(PrinterDeviceRun, PrinterThatTakesNoByteIsDeviceTimeout) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios modes{};
  ASSERT_EQ(::tcgetattr(slave, &modes), 0);
  ::cfmakeraw(&modes);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
  ASSERT_EQ(::fcntl(slave, F_SETFL, O_NONBLOCK), 0);
  // The line passes bytes on to its other end a little later: it is full
  // once it takes nothing even after a pause.
  const std::string block(4096, '.');
  for (int quietPauses = 0; quietPauses < 3;) {
    if (::write(slave, block.data(), block.size()) > 0) {
      quietPauses = 0;
    } else {
      ++quietPauses;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const std::string path = ::ttyname(slave);
  const auto device = makePosixPrinterDevice(std::chrono::milliseconds(100));
  testing::StringSink output;
  const testing::InProcessRun run =
      testing::runInProcess(std::string(testing::kPrintedAnswer), output, *device, path);
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->code, RunErrorCode::DeviceTimeout);
  EXPECT_TRUE(output.bytes().ends_with(
      "\r\nDevice timeout in module TORVANEL at address 1C42:0B3E\r\n"))
      << output.bytes();
  EXPECT_FALSE(run.printerOpenAfter);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace torvanel
