// A printer that takes no byte: a pseudo-terminal in raw mode whose other
// end is never read, its buffer filled up, so that a write to it waits (or,
// non-blocking, is refused) for as long as the test keeps it so.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace torvanel::testing {

class StuckPrinter {
 public:
  StuckPrinter() = default;
  ~StuckPrinter() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  StuckPrinter(const StuckPrinter&) = delete;
  StuckPrinter& operator=(const StuckPrinter&) = delete;

  // Opens the pseudo-terminal (both ends closed on exec, so a program
  // started meanwhile holds neither) and fills it; false when it could not.
  bool make() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return false;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    termios modes{};
    if (::tcgetattr(slave_, &modes) != 0) return false;
    ::cfmakeraw(&modes);
    if (::tcsetattr(slave_, TCSANOW, &modes) != 0) return false;
    if (::fcntl(slave_, F_SETFL, O_NONBLOCK) != 0) return false;
    // The line passes bytes on to its other end a little later: it is full
    // once it takes nothing even after a pause.
    const std::string block(4096, '.');
    for (int quietPauses = 0; quietPauses < 3;) {
      if (::write(slave_, block.data(), block.size()) > 0) {
        quietPauses = 0;
      } else {
        ++quietPauses;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    struct stat status {};
    if (::fstat(slave_, &status) != 0) return false;
    device_ = status.st_rdev;
    return true;
  }

  // The printer's path (/dev/pts/N) and its device number.
  std::string path() const { return ::ttyname(slave_); }
  dev_t device() const { return device_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  dev_t device_ = 0;
};

}  // namespace torvanel::testing
