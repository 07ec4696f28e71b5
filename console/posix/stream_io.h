// The raw calls of the standard streams on a POSIX system, below the blocks
// of console/block_streams.h: read and write on a file descriptor, errors (a
// closed pipe among them) ending the write or the input. A non-blocking
// stream is waited on, never taken as ended or full.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/block_streams.h"

namespace torvanel {

// Writes on `fd`, retrying interrupted writes and waiting (poll) while a
// non-blocking `fd` takes nothing.
class FdWriter final : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}

 private:
  std::size_t writeSome(std::string_view bytes) override;

  int fd_;
};

// Writes all of `bytes` to `fd`; gives up silently on an error.
inline void writeAll(int fd, std::string_view bytes) { FdWriter(fd).writeAll(bytes); }

// What a source does while its input keeps it waiting, when something else
// must go on meanwhile: a screen on the terminal beside a piped input is
// drawn again at once after a resize or a stop and continue, however long
// the input stays quiet.
class InputWait {
 public:
  virtual ~InputWait() = default;
  // Returns once `fd` can be read (or has ended, or cannot be waited on).
  virtual void untilReadable(int fd) = 0;
};

// Reads from `fd`, retrying interrupted reads and waiting (poll) while a
// non-blocking `fd` has nothing.
class FdReader final : public ByteReader {
 public:
  // `wait`, if given, is the way to wait for more input (else a blocking read).
  explicit FdReader(int fd, InputWait* wait = nullptr) : fd_(fd), wait_(wait) {}
  std::size_t readSome(char* block, std::size_t size) override;
  bool readable() override;

 private:
  int fd_;
  InputWait* wait_;
};

}  // namespace torvanel
