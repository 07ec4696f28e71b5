#include "console/posix/stream_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvanel {

namespace {

// A parent may hand over a pipe in non-blocking mode: its EAGAIN only says
// "not now". Waits until `fd` can take or give bytes; false when even the
// wait fails, so that the caller gives up instead of spinning.
bool waitUntilReady(int fd, short events) {
  for (;;) {
    pollfd request{fd, events, 0};
    if (::poll(&request, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool notNow(ssize_t result) {
  return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (notNow(written) && waitUntilReady(fd, POLLOUT)) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Nearly every write is a few bytes that fit: that path is a copy and
// nothing else, the rest is kept out of line. A whole block or more (the
// console gathers its output in blocks) goes out as it is, without a copy.
void FdByteSink::write(std::string_view bytes) {
  if (bytes.size() < kBlockSize - used_) [[likely]] {
    std::copy(bytes.begin(), bytes.end(), block_.data() + used_);
    used_ += bytes.size();
    return;
  }
  writeOverflowing(bytes);
}

void FdByteSink::writeOverflowing(std::string_view bytes) {
  flush();
  if (bytes.size() >= kBlockSize) {
    writeAll(fd_, bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), block_.data());
  used_ = bytes.size();
}

void FdByteSink::flush() {
  writeAll(fd_, std::string_view(block_.data(), used_));
  used_ = 0;
}

bool FdByteSource::fill() {
  if (ended_) return false;
  for (;;) {
    if (wait_ != nullptr) wait_->untilReadable(fd_);
    const ssize_t got = ::read(fd_, block_.data(), block_.size());
    if (got < 0 && errno == EINTR) continue;
    if (notNow(got) && waitUntilReady(fd_, POLLIN)) continue;
    if (got <= 0) {
      // A read error ends the input as the end of the file does.
      ended_ = true;
      return false;
    }
    ahead_.refill(block_.data(), static_cast<std::size_t>(got));
    return true;
  }
}

int FdByteSource::readByte() {
  if (ahead_.empty() && !fill()) return -1;
  return ahead_.takeByte();
}

bool FdByteSource::byteWaiting() {
  if (!ahead_.empty() || ended_) return true;
  pollfd request{fd_, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0;
}

}  // namespace torvanel
