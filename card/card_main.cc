// torvanel-card: rates a file of running lines, one row of figures per horse.
#include <csignal>
#include <string_view>
#include <vector>

#include "card/card_files_posix.h"
#include "console/posix/print_queue_cups.h"
#include "console/posix/printer_device.h"
#include "console/print_queue.h"
#include "console/printer_channel.h"
#include "console/posix/program_start.h"

int main(int argc, char** argv) {
  using namespace torvanel;
  // With a standard stream closed by the parent, the printer or the output
  // file would take its number, and the figures or reports would go there.
  fillClosedStandardStreams();
  // A reader that goes away is a write error, reported, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  card::PosixCardFiles files;
  PrinterChannel printer(posixPrinterDevice(), findFirstPrinter(), &cupsPrintQueue());
  return card::runCardProgram(arguments, files, &printer);
}
