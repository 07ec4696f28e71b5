#include "console/windows/stream_io_windows.h"

#include <algorithm>

namespace torvanel {

void writeAllTo(HANDLE handle, std::string_view bytes) {
  // A single WriteFile takes at most a DWORD's worth; a block is far less.
  constexpr std::size_t kMostAtOnce = 1 << 30;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kMostAtOnce));
    if (!::WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void HandleByteSink::write(std::string_view bytes) {
  if (bytes.size() < kBlockSize - used_) {
    std::copy(bytes.begin(), bytes.end(), block_.data() + used_);
    used_ += bytes.size();
    return;
  }
  flush();
  if (bytes.size() >= kBlockSize) {
    writeAllTo(handle_, bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), block_.data());
  used_ = bytes.size();
}

void HandleByteSink::flush() {
  writeAllTo(handle_, std::string_view(block_.data(), used_));
  used_ = 0;
}

bool HandleByteSource::fill() {
  if (ended_) return false;
  DWORD got = 0;
  // A pipe whose writer has gone answers ERROR_BROKEN_PIPE: its end. Any
  // other read error ends the input as the end of the file does.
  if (!::ReadFile(handle_, block_.data(), static_cast<DWORD>(block_.size()), &got, nullptr) ||
      got == 0) {
    ended_ = true;
    return false;
  }
  ahead_.refill(block_.data(), static_cast<std::size_t>(got));
  return true;
}

int HandleByteSource::readByte() {
  if (ahead_.empty() && !fill()) return -1;
  return ahead_.takeByte();
}

// A file has its bytes at hand; a pipe has them when its buffer holds some
// or its writer has gone (the end is at hand then).
bool HandleByteSource::byteWaiting() {
  if (!ahead_.empty() || ended_) return true;
  if (::GetFileType(handle_) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  if (!::PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
}

}  // namespace torvanel
