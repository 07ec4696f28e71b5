// What the microbenchmarks run the program on: a standard output that only
// counts its bytes, a redirected input held in memory and a printer that is
// never there; and how the end-to-end benchmarks run a whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct RunResult {
  double seconds = 0;
  int exitStatus = -1;  // -1 when the program did not exit by itself
};

// Runs `command` (a program and its arguments), its standard input read from
// `input` and its standard output written to `output`, a new file each time;
// the time is from the spawn to the end of the child, as a shell user would
// measure it. A program that cannot be started ends the benchmark (status
// 2): there would be nothing to measure. (bench_support_posix.cc)
RunResult runRedirected(const std::vector<std::string>& command, const std::string& input,
                        const std::string& output);

}  // namespace torvanel::bench
