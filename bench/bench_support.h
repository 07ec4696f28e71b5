// What the microbenchmarks run the program on: a standard output that only
// counts its bytes, a redirected input held in memory and a printer that is
// never there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/devices.h"
#include "console/printer_channel.h"

namespace torvanel::bench {

// The standard output, thrown away; only its size is kept.
class CountingSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_ += bytes.size(); }
  void flush() override {}
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

// A redirected standard input held in memory, read again from the start after
// `rewind`. Every byte is waiting, as a file's are.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int readByte() override {
    if (next_ == bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  bool byteWaiting() override { return true; }
  void rewind() { next_ = 0; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

// No printer: the screen answer never opens it, so any use is a fault here.
class AbsentPrinterDevice : public PrinterDevice {
 public:
  int open(const std::string&) override { return -6; }  // ENXIO
  bool isCharacterDevice(int) override { return false; }
  bool isTerminal(int) override { return false; }
  int makeRaw(int) override { return 0; }
  long writeByte(int, std::uint8_t) override { return -6; }
  void close(int) override {}
};

}  // namespace torvanel::bench
