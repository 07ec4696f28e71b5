#include "console/windows/stream_io_windows.h"

#include <algorithm>

namespace torvanel {

namespace {

// A single ReadFile or WriteFile takes at most a DWORD's worth; a block is
// far less.
DWORD callSize(std::size_t size) {
  constexpr std::size_t kMostAtOnce = 1 << 30;
  return static_cast<DWORD>(std::min(size, kMostAtOnce));
}

}  // namespace

std::size_t HandleWriter::writeSome(std::string_view bytes) {
  DWORD written = 0;
  if (!::WriteFile(handle_, bytes.data(), callSize(bytes.size()), &written, nullptr)) return 0;
  return written;
}

// A pipe whose writer has gone answers ERROR_BROKEN_PIPE: its end. Any
// other read error ends the input as the end of the file does.
std::size_t HandleReader::readSome(char* block, std::size_t size) {
  DWORD got = 0;
  if (!::ReadFile(handle_, block, callSize(size), &got, nullptr)) return 0;
  return got;
}

// A file has its bytes at hand; a pipe has them when its buffer holds some
// or its writer has gone (the end is at hand then).
bool HandleReader::readable() {
  if (::GetFileType(handle_) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  if (!::PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
}

}  // namespace torvanel
