// The printer as Linux offers it: a parallel-port or USB printer-class device
// file, or a serial printer behind a terminal line.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/printer_channel.h"

namespace torvanel {

namespace {

class PosixPrinterDevice : public PrinterDevice {
 public:
  int open(const std::string& path) override {
    for (;;) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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

  long writeByte(int handle, std::uint8_t byte) override {
    const ssize_t written = ::write(handle, &byte, 1);
    return written >= 0 ? static_cast<long>(written) : -static_cast<long>(errno);
  }

  void close(int handle) override { ::close(handle); }
};

// The parallel port first, then the first USB printer.
constexpr std::array<const char*, 2> kPrinterPaths{"/dev/lp0", "/dev/usb/lp0"};

}  // namespace

std::string findFirstPrinter() {
  for (const char* path : kPrinterPaths) {
    struct stat status {};
    if (::stat(path, &status) == 0) return path;
  }
  return {};
}

PrinterDevice& posixPrinterDevice() {
  static PosixPrinterDevice device;
  return device;
}

}  // namespace torvanel
