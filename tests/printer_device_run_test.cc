// The printer device in whole runs: a FIFO standing at the printer's path,
// with nobody reading it, is no printer, and the run must not wait for a
// reader; a printer that stops taking bytes ends the run after the time-out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "console/posix/printer_device.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "tests/in_process_run.h"
#include "tests/printed_example.h"
#include "tests/printerless_run.h"
#include "tests/stuck_printer.h"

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
  testing::StuckPrinter printer;
  ASSERT_TRUE(printer.make());
  const auto device = makePosixPrinterDevice(std::chrono::milliseconds(100));
  testing::StringSink output;
  const testing::InProcessRun run =
      testing::runInProcess(std::string(testing::kPrintedAnswer), output, *device, printer.path());
  ASSERT_TRUE(run.ending.has_value());
  EXPECT_EQ(run.ending->code, RunErrorCode::DeviceTimeout);
  EXPECT_TRUE(output.bytes().ends_with(
      "\r\nDevice timeout in module TORVANEL at address 1C42:0B3E\r\n"))
      << output.bytes();
  EXPECT_FALSE(run.printerOpenAfter);
}

// The kernel itself answers every write to the descriptor `fd` with EINTR,
// as a signal storm would: a filter on the write system call (seccomp), in a
// child process, since a filter cannot be taken back. False when this
// kernel takes no filter.
bool interruptEveryWriteTo(int fd) {
  // The low half of the first argument, the file descriptor.
  constexpr unsigned kDescriptor =
      offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kDescriptor),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINTR),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A printer whose every write is interrupted, through the real device
// operations: the byte's time-out still ends it, as "Device timeout". The
// child reports the run error's code as its exit status (kNoFilter when
// the filter could not be set); one that spins past the limit is killed.
TEST(PrinterDeviceRun, WritesInterruptedForEverAreDeviceTimeout) {
  constexpr int kNoFilter = 99;
  constexpr int kNoError = 98;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string path = ::ttyname(slave);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork failed";
  if (child == 0) {
    const auto device = makePosixPrinterDevice(std::chrono::milliseconds(100));
    PrinterChannel printer(*device, path);
    // The printer's open takes the lowest free descriptor, as this one does.
    const int printerFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::close(printerFd);
    if (printerFd < 0 || !interruptEveryWriteTo(printerFd)) ::_exit(kNoFilter);
    try {
      printer.printText("  ID ABC", ItemSeparator::EndLine);
    } catch (const ProgramEnding& ending) {
      ::_exit(static_cast<int>(ending.code));
    }
    ::_exit(kNoError);
  }
  int status = 0;
  std::optional<int> exitCode;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(exitCode.has_value()) << "the write was tried for ever";
  if (*exitCode == kNoFilter) GTEST_SKIP() << "this kernel takes no system-call filter";
  EXPECT_EQ(*exitCode, static_cast<int>(RunErrorCode::DeviceTimeout));
}

}  // namespace
}  // namespace torvanel
