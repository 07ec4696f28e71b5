#include "card/card_files_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "console/posix/stream_io.h"

namespace torvanel::card {

namespace {

// A descriptor that a parent left non-blocking is waited on, not taken as
// ended or full.
bool waitFor(int fd, short events) {
  pollfd waiting{fd, events, 0};
  return ::poll(&waiting, 1, -1) >= 0 || errno == EINTR;
}

class FdInput : public BlockInput {
 public:
  FdInput(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat file {};
    steady_ = ::fstat(fd_, &file) == 0 && S_ISREG(file.st_mode);
  }
  ~FdInput() override {
    if (owned_) ::close(fd_);
  }
  long read(char* into, std::size_t room, std::string& failure) override {
    for (;;) {
      const ssize_t count = ::read(fd_, into, room);
      if (count >= 0) return static_cast<long>(count);
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLIN)) continue;
      failure = std::strerror(errno);
      return -1;
    }
  }
  bool wouldWait() override {
    if (steady_) return false;
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
  }

 private:
  int fd_;
  bool owned_;
  bool steady_ = false;  // a regular file: its bytes are there to read
};

class FdOutput : public BlockOutput {
 public:
  FdOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdOutput() override {
    flush();
    if (owned_) ::close(fd_);
  }

 protected:
  bool send(std::string_view bytes, std::string& failure) override {
    return sendPieces(std::span(&bytes, 1), failure);
  }
  // The pieces in one writev where they fit (IOV_MAX pieces a call); what
  // a short write leaves goes on from where it stopped.
  bool sendPieces(std::span<const std::string_view> pieces, std::string& failure) override {
    vectors_.clear();
    for (const std::string_view piece : pieces) {
      if (!piece.empty()) vectors_.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::span<iovec> left(vectors_);
    while (!left.empty()) {
      const int count = static_cast<int>(std::min<std::size_t>(left.size(), IOV_MAX));
      const ssize_t written = ::writev(fd_, left.data(), count);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_, POLLOUT)) continue;
      if (written <= 0) {
        failure = written < 0 ? std::strerror(errno) : "write failed";
        return false;
      }
      auto done = static_cast<std::size_t>(written);
      while (!left.empty() && done >= left.front().iov_len) {
        done -= left.front().iov_len;
        left = left.subspan(1);
      }
      if (done != 0) {
        left.front().iov_base = static_cast<char*>(left.front().iov_base) + done;
        left.front().iov_len -= done;
      }
    }
    return true;
  }

 private:
  int fd_;
  bool owned_;
  std::vector<iovec> vectors_;  // kept, so that a write allocates nothing once grown
};

}  // namespace

std::unique_ptr<BlockInput> PosixCardFiles::openInput(const std::string& name, std::string& failure) {
  if (name == "-") return std::make_unique<FdInput>(STDIN_FILENO, false);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FdInput>(fd, true);
}

std::unique_ptr<BlockOutput> PosixCardFiles::openOutput(const std::string& name, std::string& failure) {
  if (name.empty() || name == "-") return std::make_unique<FdOutput>(STDOUT_FILENO, false);
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    failure = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<FdOutput>(fd, true);
}

void PosixCardFiles::report(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeAll(STDERR_FILENO, text);
}

// The CPUs of the process's affinity mask, as taskset or a container's
// cpuset leaves them (not all that the machine has).
unsigned PosixCardFiles::usableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&usable));
}

}  // namespace torvanel::card
