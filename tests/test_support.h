// Fakes of the program's devices, shared by the tests. Each fake lives in its
// own marked section below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/printer_channel.h"

namespace torvanel {

// ---------------------------------------------------------------------------
// Printer device
//
// A printer that keeps every byte it takes, one string per open-close
// session, and that can be told to fail: the open, the character-device or
// raw-mode checks, or one chosen write (with an errno, a plain 0, or an EINTR
// that the channel must answer by sending the byte again).
// ---------------------------------------------------------------------------
class FakePrinterDevice : public PrinterDevice {
 public:
  static constexpr int kHandle = 7;

  // The write of the byte with this 0-based index (counted over the bytes
  // taken so far, across sessions) returns `result` once instead of 1.
  struct WriteFault {
    std::size_t byteIndex;
    long result;
  };

  int openError = 0;  // errno returned by open; 0 opens
  bool characterDevice = true;
  bool terminal = false;
  int makeRawError = 0;
  std::optional<WriteFault> writeFault;

  // What the printer has received: one entry per open, the bytes taken while
  // that open lasted.
  std::vector<std::string> sessions;
  std::vector<std::string> openedPaths;
  int closeCount = 0;
  int makeRawCount = 0;
  int writeCalls = 0;
  // Calls made with a handle that is not the open one (a fault in the caller).
  int misuseCount = 0;

  bool isOpen() const { return open_; }
  std::string allBytes() const {
    std::string bytes;
    for (const std::string& session : sessions) bytes += session;
    return bytes;
  }

  int open(const std::string& path) override {
    openedPaths.push_back(path);
    if (open_) ++misuseCount;
    if (openError != 0) return -openError;
    open_ = true;
    sessions.emplace_back();
    return kHandle;
  }

  bool isCharacterDevice(int handle) override {
    checkHandle(handle);
    return characterDevice;
  }

  bool isTerminal(int handle) override {
    checkHandle(handle);
    return terminal;
  }

  int makeRaw(int handle) override {
    checkHandle(handle);
    ++makeRawCount;
    return makeRawError;
  }

  long writeByte(int handle, std::uint8_t byte) override {
    checkHandle(handle);
    ++writeCalls;
    if (writeFault && writeFault->byteIndex == takenCount_) {
      const long result = writeFault->result;
      writeFault.reset();
      return result;
    }
    if (!sessions.empty()) sessions.back() += static_cast<char>(byte);
    ++takenCount_;
    return 1;
  }

  void close(int handle) override {
    checkHandle(handle);
    ++closeCount;
    open_ = false;
  }

 private:
  void checkHandle(int handle) {
    if (!open_ || handle != kHandle) ++misuseCount;
  }

  bool open_ = false;
  std::size_t takenCount_ = 0;
};

}  // namespace torvanel
