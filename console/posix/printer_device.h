// The printer device as Linux offers it, and where the first printer is found.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "console/printer_channel.h"

namespace torvanel {

// Where the first printer may be: the parallel port first, then the first
// USB printer.
inline constexpr std::array<const char*, 2> kPrinterPaths{"/dev/lp0", "/dev/usb/lp0"};

// The device of the first printer: the first of `candidates` that exists,
// or "" when none does.
std::string findFirstPrinter(std::span<const char* const> candidates = kPrinterPaths);

// The real device operations (open(2), fstat, isatty, cfmakeraw, write),
// with the time-out of kPrinterByteTimeout.
PrinterDevice& posixPrinterDevice();
// The same with a time-out of its own.
std::unique_ptr<PrinterDevice> makePosixPrinterDevice(std::chrono::milliseconds byteTimeout);

}  // namespace torvanel
