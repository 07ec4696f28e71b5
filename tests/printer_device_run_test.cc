// The printer device through the real program: a FIFO standing at the
// printer's path, with nobody reading it, is no printer, and the run must
// not wait for a reader.
#include <gtest/gtest.h>

#include <string>

#include "tests/printerless_run.h"

namespace torvanel {
namespace {

TEST(PrinterDeviceRun, FifoAtThePrinterPathIsDeviceUnavailableAtOnce) {
  const testing::PrinterlessRun run{.input = "3\nABC\n6\n45.4\n111.2\n2\n1.5\n17\n\n2\n",
                                    .fifoAtPrinterPath = true};
  const testing::CommandResult result = testing::runWithoutPrinterDevice(run);
  ASSERT_NE(result.exitStatus, testing::kNoPrivateDevices)
      << "no private /dev could be made: " << result.errors;
  EXPECT_FALSE(result.timedOut) << "the program waited at the FIFO";
  EXPECT_TRUE(result.succeeded()) << result.errors;
  EXPECT_TRUE(testing::endsWithFailureReport(result.output, "Device unavailable")) << result.output;
}

}  // namespace
}  // namespace torvanel
