#include "console/posix/stream_io.h"

#include <poll.h>
#include <unistd.h>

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

std::size_t FdWriter::writeSome(std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (notNow(written) && waitUntilReady(fd_, POLLOUT)) continue;
    return written > 0 ? static_cast<std::size_t>(written) : 0;
  }
}

std::size_t FdReader::readSome(char* block, std::size_t size) {
  for (;;) {
    if (wait_ != nullptr) wait_->untilReadable(fd_);
    const ssize_t got = ::read(fd_, block, size);
    if (got < 0 && errno == EINTR) continue;
    if (notNow(got) && waitUntilReady(fd_, POLLIN)) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool FdReader::readable() {
  pollfd request{fd_, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0;
}

}  // namespace torvanel
