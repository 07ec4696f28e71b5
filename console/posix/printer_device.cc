// The printer as Linux offers it: a parallel-port or USB printer-class device
// file, or a serial printer behind a terminal line.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "console/posix/printer_device.h"

namespace torvanel {

namespace {

using Clock = std::chrono::steady_clock;

// A driver that cannot be polled says "ready" at once and still refuses the
// byte; between two such tries the channel rests this long.
constexpr int kBusyPauseMs = 10;

class PosixPrinterDevice : public PrinterDevice {
 public:
  explicit PosixPrinterDevice(std::chrono::milliseconds byteTimeout) : byteTimeout_(byteTimeout) {}

  // Opened without waiting: a FIFO or another odd file standing at the
  // printer's path must not hold the program in open(). The handle stays
  // non-blocking, so that each byte is waited for with a time limit.
  int open(const std::string& path) override {
    for (;;) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) return fd;
      if (errno != EINTR) return -errno;
    }
  }

  bool isCharacterDevice(int handle) override {
    struct stat status {};
    return ::fstat(handle, &status) == 0 && S_ISCHR(status.st_mode);
  }

  bool isTerminal(int handle) override { return ::isatty(handle) == 1; }

  // No output processing (an LF stays an LF), 8 bits through unchanged.
  int makeRaw(int handle) override {
    termios modes{};
    if (::tcgetattr(handle, &modes) != 0) return errno;
    ::cfmakeraw(&modes);
    if (::tcsetattr(handle, TCSANOW, &modes) != 0) return errno;
    return 0;
  }

  // A printer that has not taken the byte within the time-out is not ready:
  // ETIMEDOUT. Drivers would otherwise wait for ever, and nothing reads the
  // break key while a byte is written.
  long writeByte(int handle, std::uint8_t byte) override {
    const Clock::time_point deadline = Clock::now() + byteTimeout_;
    bool pollSaidReady = false;
    for (;;) {
      const ssize_t written = ::write(handle, &byte, 1);
      if (written >= 0) return static_cast<long>(written);
      const int error = errno;
      if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
        return -static_cast<long>(error);
      }
      // An interrupted write counts against the deadline as a refused one
      // does: a signal storm must not keep the byte going for ever.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return -ETIMEDOUT;
      if (error == EINTR) continue;
      if (pollSaidReady) ::poll(nullptr, 0, std::min<int>(kBusyPauseMs, static_cast<int>(left.count())));
      pollSaidReady = waitWritable(handle, left);
    }
  }

  void close(int handle) override { ::close(handle); }

 private:
  static bool waitWritable(int handle, std::chrono::milliseconds left) {
    pollfd ready{handle, POLLOUT, 0};
    return ::poll(&ready, 1, static_cast<int>(left.count())) > 0;
  }

  std::chrono::milliseconds byteTimeout_;
};

}  // namespace

std::string findFirstPrinter(std::span<const char* const> candidates) {
  for (const char* path : candidates) {
    struct stat status {};
    if (::stat(path, &status) == 0) return path;
  }
  return {};
}

PrinterDevice& posixPrinterDevice() {
  static PosixPrinterDevice device(kPrinterByteTimeout);
  return device;
}

std::unique_ptr<PrinterDevice> makePosixPrinterDevice(std::chrono::milliseconds byteTimeout) {
  return std::make_unique<PosixPrinterDevice>(byteTimeout);
}

}  // namespace torvanel
