// The standard streams as the program uses them when they are redirected:
// output composed in a buffer and written in large blocks (write errors, a
// closed pipe among them, ignored), input read in blocks and handed out a
// byte at a time. A non-blocking stream is waited on, never taken as ended
// or full.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/devices.h"

namespace torvanel {

// The output buffer is a fixed block, filled from the start at every run, so
// the memory of a run does not depend on how much it writes.
class FdByteSink : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  ~FdByteSink() override { flush(); }
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  // A write that does not fit in what is left of the block.
  void writeOverflowing(std::string_view bytes);

  static constexpr std::size_t kBlockSize = 64 * 1024;
  int fd_;
  std::array<char, kBlockSize> block_;  // not cleared: only written bytes are read
  std::size_t used_ = 0;
};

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

class FdByteSource : public ByteSource {
 public:
  // `wait`, if given, is the way to wait for more input (else a blocking read).
  explicit FdByteSource(int fd, InputWait* wait = nullptr) : fd_(fd), wait_(wait) {}
  // The bytes held ahead lie in its own block.
  FdByteSource(const FdByteSource&) = delete;
  FdByteSource& operator=(const FdByteSource&) = delete;
  int readByte() override;
  bool byteWaiting() override;
  ReadAhead* readAhead() override { return &ahead_; }

 private:
  bool fill();

  int fd_;
  InputWait* wait_;
  ReadAhead ahead_;
  std::array<char, 64 * 1024> block_;  // not cleared: only read-in bytes are taken
  bool ended_ = false;
};

// Writes all of `bytes` to `fd`, retrying interrupted and partial writes and
// waiting (poll) while a non-blocking `fd` takes nothing; gives up silently
// on an error.
void writeAll(int fd, std::string_view bytes);

}  // namespace torvanel
