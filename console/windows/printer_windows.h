// The printer on Windows: the port LPT1 (\\.\LPT1: a parallel port, or a
// shared printer mapped to it with `net use LPT1: \\server\printer`) when
// it exists, otherwise the default printer through the spooler, one job per
// printed answer.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/print_queue.h"
#include "console/printer_channel.h"

namespace torvanel {

// The port's path.
inline constexpr std::string_view kFirstPrinterPort = "\\\\.\\LPT1";

// The errno that stands for a Win32 error of the port, so that the
// channel's table gives it the run error of the same condition as on Linux
// (not ready 24, fault 25, out of paper 27, gone 68, refused 70; anything
// else 57).
int errnoForPortError(DWORD error);

// The port through CreateFileW and WriteFile, each byte allowed the port
// time-out kPrinterByteTimeout (a port's write that times out takes
// nothing and reports no error: not ready).
PrinterDevice& windowsPrinterDevice();
// The first printer's port, \\.\LPT1, when the system has LPT1; else
// the empty name, and the print queue (the spooler) takes the printed answer.
std::string findLptPrinter();
std::unique_ptr<PrinterDevice> makeWindowsPrinterDevice(std::chrono::milliseconds byteTimeout);

// The spooler calls the print queue makes, each returning ERROR_SUCCESS or
// the Win32 error of its failure: the real winspool, or a fake for the
// failures a test machine cannot be made to show.
class Spooler {
 public:
  virtual ~Spooler() = default;
  virtual DWORD defaultPrinter(std::wstring& name) = 0;
  virtual DWORD openPrinter(const std::wstring& name, HANDLE& printer) = 0;
  // PRINTER_INFO_2's Status and Attributes.
  virtual DWORD printerState(HANDLE printer, DWORD& status, DWORD& attributes) = 0;
  // The data types that the printer's print processor takes ("RAW",
  // "TEXT", ...); an error when it cannot say.
  virtual DWORD dataTypes(HANDLE printer, std::vector<std::wstring>& types) = 0;
  // One document of `dataType`, named `title`.
  virtual DWORD startDocument(HANDLE printer, const std::wstring& title, const std::wstring& dataType) = 0;
  virtual DWORD write(HANDLE printer, std::uint8_t byte) = 0;
  // The document ended: the job is handed to the spooler.
  virtual DWORD endDocument(HANDLE printer) = 0;
  virtual void closePrinter(HANDLE printer) = 0;
};

Spooler& winspoolSpooler();

// The status that a spooler's error at `step` stands for, chosen so that
// the queue's rules give: no printer 68, access denied 70, a printer that
// takes no job and a spooler lost on the way 25, anything else 57 once a
// job is under way.
QueueStatus spoolerStatus(QueueStep step, DWORD error);

// The print queue on the spooler's default printer: documents titled
// TORVANEL, of data type "TEXT" where the printer's print processor takes
// it, else "RAW".
class SpoolerPrintQueue final : public PrintQueue {
 public:
  explicit SpoolerPrintQueue(Spooler& spooler) : spooler_(spooler) {}
  QueueStatus findDestination() override;
  QueueStatus createJob() override;
  QueueStatus send(std::uint8_t byte) override;
  QueueStatus finishJob() override;

 private:
  Spooler& spooler_;
  HANDLE printer_ = nullptr;
  bool documentOpen_ = false;
};

PrintQueue& spoolerPrintQueue();

}  // namespace torvanel
