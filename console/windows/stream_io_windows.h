// The raw calls of a Windows program's standard streams when they are
// files, pipes or the NUL device, below the blocks of
// console/block_streams.h: ReadFile and WriteFile, below the C library, so
// that no text-mode translation (CR LF, Ctrl+Z as the end of a file) ever
// touches them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "console/block_streams.h"

namespace torvanel {

// Writes on `handle`; a failed or empty write (a closed pipe, a missing
// handle) ends the write.
class HandleWriter final : public ByteWriter {
 public:
  explicit HandleWriter(HANDLE handle) : handle_(handle) {}

 private:
  std::size_t writeSome(std::string_view bytes) override;

  HANDLE handle_;
};

// Writes all of `bytes` to `handle`; gives up silently on an error.
inline void writeAllTo(HANDLE handle, std::string_view bytes) { HandleWriter(handle).writeAll(bytes); }

class HandleReader final : public ByteReader {
 public:
  explicit HandleReader(HANDLE handle) : handle_(handle) {}
  std::size_t readSome(char* block, std::size_t size) override;
  bool readable() override;

 private:
  HANDLE handle_;
};

}  // namespace torvanel
