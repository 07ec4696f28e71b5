// Runs the built program as a machine without a printer device would: in a
// private mount namespace where it can be made whose /dev holds only null, zero, full, random,
// urandom and tty (and, when asked, a FIFO or a device of the test's own at /dev/lp0),
// so the printer lookup finds neither /dev/lp0 nor /dev/usb/lp0 whatever this
// machine has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/command_runner.h"

namespace torvanel::testing {

struct PrinterlessRun {
  std::string input{};                   // the standard input
  std::vector<std::string> environment{};  // NAME=value, added for the program
  bool fifoAtPrinterPath = false;        // a FIFO (with no reader) at /dev/lp0
  std::string hiddenFile{};              // a file that reads as empty, when not ""
  std::vector<std::string> command{};    // the program and its arguments; none: torvanel
  std::string printerDevice{};           // a device under /dev shown at /dev/lp0, when not ""
};

// The exit status when the private /dev could not be made.
inline constexpr int kNoPrivateDevices = 99;

// Whether this machine has a printer device (/dev/lp0 or /dev/usb/lp0),
// which a run on its own /dev would print to.
bool printerDeviceHere();

// Why such a run cannot be made here, or "" when it can. Without the right
// to make a mount namespace a run is made as it stands, when this machine
// has no printer device and the run needs no FIFO or hidden file.
std::string printerlessRunUnavailable(const PrinterlessRun& run);

CommandResult runWithoutPrinterDevice(const PrinterlessRun& run);

// The command that starts such a run (the program last, argv[0] a full
// path), for a caller that runs it itself, on a terminal say. `mountPoint`
// is an empty directory that outlives the run.
std::vector<std::string> printerlessCommand(const PrinterlessRun& run,
                                            const std::string& mountPoint);

// Where the dynamic loader finds `soname` ("libcups.so.2"), or "".
std::string installedLibrary(const std::string& soname);

// Whether the run's output ends with the failure report of `message`: the
// message, the module and an address, then CR LF.
bool endsWithFailureReport(const std::string& output, std::string_view message);

}  // namespace torvanel::testing
