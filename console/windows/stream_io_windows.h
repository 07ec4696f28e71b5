// The standard streams of a Windows program when they are files, pipes or
// the NUL device: read and written as bytes with ReadFile and WriteFile,
// below the C library, so that no text-mode translation (CR LF, Ctrl+Z as
// the end of a file) ever touches them. The same blocks, and the same
// buffered look-ahead, as the POSIX streams.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "console/devices.h"

namespace torvanel {

class HandleByteSink : public ByteSink {
 public:
  explicit HandleByteSink(HANDLE handle) : handle_(handle) {}
  ~HandleByteSink() override { flush(); }
  HandleByteSink(const HandleByteSink&) = delete;
  HandleByteSink& operator=(const HandleByteSink&) = delete;
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  HANDLE handle_;
  std::array<char, kBlockSize> block_;  // not cleared: only written bytes are read
  std::size_t used_ = 0;
};

class HandleByteSource : public ByteSource {
 public:
  explicit HandleByteSource(HANDLE handle) : handle_(handle) {}
  HandleByteSource(const HandleByteSource&) = delete;
  HandleByteSource& operator=(const HandleByteSource&) = delete;
  int readByte() override;
  bool byteWaiting() override;
  ReadAhead* readAhead() override { return &ahead_; }

 private:
  bool fill();

  HANDLE handle_;
  ReadAhead ahead_;
  std::array<char, 64 * 1024> block_;  // not cleared: only read-in bytes are taken
  bool ended_ = false;
};

// Writes all of `bytes` to `handle`, repeating partial writes; gives up
// silently on an error (a closed pipe, a missing handle).
void writeAllTo(HANDLE handle, std::string_view bytes);

}  // namespace torvanel
