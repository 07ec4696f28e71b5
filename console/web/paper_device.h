// The page's printer: a "paper" strip under the screen that takes each byte
// of the printed line as the printer would get it (CR LF line ends, the
// channel's own 80-column wrapping), each character as its code page 437
// glyph in UTF-8. Paper never runs out and is never busy: no byte is
// refused.
#pragma once

#include <cstdint>
#include <string>

#include "console/printer_channel.h"

namespace torvanel {

class PaperDevice final : public PrinterDevice {
 public:
  // The name the channel is given for the paper (any path but "" opens the
  // device).
  static constexpr const char* kPath = "paper";

  int open(const std::string& path) override;
  bool isCharacterDevice(int) override { return true; }
  bool isTerminal(int) override { return false; }
  int makeRaw(int) override { return 0; }
  long writeByte(int handle, std::uint8_t byte) override;
  void close(int) override {}
};

}  // namespace torvanel
