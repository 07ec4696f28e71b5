#include "console/windows/printer_windows.h"

#include <winspool.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace torvanel {

namespace {

std::wstring wideText(std::string_view text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

struct PortCondition {
  DWORD error;
  int errnoValue;
};

constexpr auto kPortConditions = std::to_array<PortCondition>({
    {ERROR_SEM_TIMEOUT, ETIMEDOUT},        {ERROR_TIMEOUT, ETIMEDOUT},
    {ERROR_NOT_READY, ETIMEDOUT},          {ERROR_BUSY, EBUSY},
    {ERROR_SHARING_VIOLATION, EBUSY},      {ERROR_OUT_OF_PAPER, ENOSPC},
    {ERROR_WRITE_FAULT, EIO},              {ERROR_GEN_FAILURE, EIO},
    {ERROR_IO_DEVICE, EIO},                {ERROR_CRC, EIO},
    {ERROR_FILE_NOT_FOUND, ENXIO},         {ERROR_PATH_NOT_FOUND, ENXIO},
    {ERROR_DEV_NOT_EXIST, ENODEV},         {ERROR_DEVICE_NOT_CONNECTED, ENODEV},
    {ERROR_BAD_NETPATH, ENXIO},            {ERROR_NETNAME_DELETED, ENXIO},
    {ERROR_BAD_UNIT, ENODEV},              {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_WRITE_PROTECT, EROFS},
});

class WindowsPrinterDevice : public PrinterDevice {
 public:
  explicit WindowsPrinterDevice(std::chrono::milliseconds byteTimeout) : byteTimeout_(byteTimeout) {}

  int open(const std::string& path) override {
    const HANDLE port = ::CreateFileW(wideText(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) return -errnoForPortError(::GetLastError());
    // A port's writes wait at most the byte time-out; a printer mapped from
    // the network is no port and ignores this.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(byteTimeout_.count());
    ::SetCommTimeouts(port, &timeouts);
    ports_.push_back(port);
    return static_cast<int>(ports_.size() - 1);
  }

  bool isCharacterDevice(int handle) override { return ::GetFileType(port(handle)) == FILE_TYPE_CHAR; }
  // No serial line to set: the port passes every byte on as it is.
  bool isTerminal(int) override { return false; }
  int makeRaw(int) override { return 0; }

  long writeByte(int handle, std::uint8_t byte) override {
    DWORD written = 0;
    if (!::WriteFile(port(handle), &byte, 1, &written, nullptr)) {
      return -errnoForPortError(::GetLastError());
    }
    return written == 1 ? 1 : -ETIMEDOUT;
  }

  void close(int handle) override {
    ::CloseHandle(port(handle));
    ports_[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE port(int handle) const { return ports_.at(static_cast<std::size_t>(handle)); }

  std::chrono::milliseconds byteTimeout_;
  std::vector<HANDLE> ports_;
};

class Winspool : public Spooler {
 public:
  DWORD defaultPrinter(std::wstring& name) override {
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return lastErrorOr(ERROR_FILE_NOT_FOUND);
    std::wstring buffer(size, L'\0');
    if (!::GetDefaultPrinterW(buffer.data(), &size)) return lastErrorOr(ERROR_FILE_NOT_FOUND);
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    name = buffer;
    return ERROR_SUCCESS;
  }

  DWORD openPrinter(const std::wstring& name, HANDLE& printer) override {
    std::wstring writable = name;
    if (!::OpenPrinterW(writable.data(), &printer, nullptr)) return lastErrorOr(ERROR_INVALID_PRINTER_NAME);
    return ERROR_SUCCESS;
  }

  DWORD printerState(HANDLE printer, DWORD& status, DWORD& attributes) override {
    DWORD size = 0;
    ::GetPrinterW(printer, 2, nullptr, 0, &size);
    if (size == 0) return lastErrorOr(ERROR_INVALID_HANDLE);
    std::vector<BYTE> info(size);
    if (!::GetPrinterW(printer, 2, info.data(), size, &size)) return lastErrorOr(ERROR_INVALID_HANDLE);
    const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    status = printerInfo->Status;
    attributes = printerInfo->Attributes;
    return ERROR_SUCCESS;
  }

  DWORD dataTypes(HANDLE printer, std::vector<std::wstring>& types) override {
    DWORD size = 0;
    ::GetPrinterW(printer, 2, nullptr, 0, &size);
    if (size == 0) return lastErrorOr(ERROR_INVALID_HANDLE);
    std::vector<BYTE> info(size);
    if (!::GetPrinterW(printer, 2, info.data(), size, &size)) return lastErrorOr(ERROR_INVALID_HANDLE);
    LPWSTR processor = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor;
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrintProcessorDatatypesW(nullptr, processor, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return lastErrorOr(ERROR_FILE_NOT_FOUND);
    std::vector<BYTE> list(needed);
    if (!::EnumPrintProcessorDatatypesW(nullptr, processor, 1, list.data(), needed, &needed, &count)) {
      return lastErrorOr(ERROR_FILE_NOT_FOUND);
    }
    const auto* entries = reinterpret_cast<const DATATYPES_INFO_1W*>(list.data());
    for (DWORD i = 0; i < count; ++i) types.emplace_back(entries[i].pName);
    return ERROR_SUCCESS;
  }

  DWORD startDocument(HANDLE printer, const std::wstring& title, const std::wstring& dataType) override {
    std::wstring documentName = title;
    std::wstring documentType = dataType;
    DOC_INFO_1W document{documentName.data(), nullptr, documentType.data()};
    // No page calls: they only count pages for the spooler's display, and
    // the end of the document is what hands the job over.
    if (::StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&document)) == 0) {
      return lastErrorOr(ERROR_GEN_FAILURE);
    }
    return ERROR_SUCCESS;
  }

  DWORD write(HANDLE printer, std::uint8_t byte) override {
    DWORD written = 0;
    if (!::WritePrinter(printer, &byte, 1, &written)) return lastErrorOr(ERROR_GEN_FAILURE);
    return written == 1 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  }

  DWORD endDocument(HANDLE printer) override {
    if (!::EndDocPrinter(printer)) return lastErrorOr(ERROR_GEN_FAILURE);
    return ERROR_SUCCESS;
  }

  void closePrinter(HANDLE printer) override { ::ClosePrinter(printer); }

 private:
  // A call that failed without saying why still failed.
  static DWORD lastErrorOr(DWORD fallback) {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
  }
};

bool anyOf(DWORD error, std::initializer_list<DWORD> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

// The spooler went away under the program: its service stopped, or the
// print server of a shared printer cannot be reached any more.
bool spoolerLost(DWORD error) {
  return anyOf(error, {RPC_S_SERVER_UNAVAILABLE, RPC_S_CALL_FAILED, RPC_S_CALL_FAILED_DNE,
                       RPC_S_SERVER_TOO_BUSY, ERROR_INVALID_HANDLE, ERROR_NETNAME_DELETED,
                       ERROR_BAD_NETPATH});
}

bool noPrinter(DWORD error) {
  return anyOf(error, {ERROR_FILE_NOT_FOUND, ERROR_INVALID_PRINTER_NAME, ERROR_PRINTER_DELETED});
}

// The printer is there but takes no job.
bool printerRefuses(DWORD error) {
  return anyOf(error, {ERROR_PRINT_CANCELLED, ERROR_PRINTQ_FULL, ERROR_NOT_READY});
}

// A paused printer, one that reports itself offline or in error, or one set
// to work offline, holds every job: as good as refusing it.
constexpr DWORD kHoldingStatus = PRINTER_STATUS_PAUSED | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_ERROR |
                                 PRINTER_STATUS_PENDING_DELETION;
constexpr DWORD kHoldingAttributes = PRINTER_ATTRIBUTE_WORK_OFFLINE;

constexpr std::wstring_view kJobTitle = L"TORVANEL";
// "TEXT": the print processor lays the plain text out on a page itself and
// prints it through the printer's own driver, so any printer with a driver
// prints it, PostScript and host-based ones included. "RAW" hands the bytes
// to the printer unread, which only a printer that takes plain text prints;
// it is the choice where the print processor does not take TEXT or cannot
// say what it takes (a spooler of its own, as wine's, that passes RAW bytes
// on to a print server which lays them out).
constexpr std::wstring_view kTextDataType = L"TEXT";
constexpr std::wstring_view kRawDataType = L"RAW";

std::wstring dataTypeFor(Spooler& spooler, HANDLE printer) {
  std::vector<std::wstring> types;
  if (spooler.dataTypes(printer, types) != ERROR_SUCCESS) return std::wstring(kRawDataType);
  const bool text = std::find(types.begin(), types.end(), kTextDataType) != types.end();
  return std::wstring(text ? kTextDataType : kRawDataType);
}

}  // namespace

int errnoForPortError(DWORD error) {
  for (const PortCondition& condition : kPortConditions) {
    if (condition.error == error) return condition.errnoValue;
  }
  return EINVAL;
}

std::unique_ptr<PrinterDevice> makeWindowsPrinterDevice(std::chrono::milliseconds byteTimeout) {
  return std::make_unique<WindowsPrinterDevice>(byteTimeout);
}

PrinterDevice& windowsPrinterDevice() {
  static WindowsPrinterDevice device(kPrinterByteTimeout);
  return device;
}

// LPT1 exists when the system knows the name: a port, or a printer that
// `net use` mapped to it.
std::string findLptPrinter() {
  std::array<wchar_t, 512> target{};
  if (::QueryDosDeviceW(L"LPT1", target.data(), static_cast<DWORD>(target.size())) == 0) return {};
  return std::string(kFirstPrinterPort);
}

Spooler& winspoolSpooler() {
  static Winspool spooler;
  return spooler;
}

QueueStatus spoolerStatus(QueueStep step, DWORD error) {
  if (error == ERROR_SUCCESS) return ipp::kOk;
  if (error == ERROR_ACCESS_DENIED) return ipp::kForbidden;
  if (noPrinter(error)) return ipp::kNotFound;
  if (spoolerLost(error)) {
    // Before a job is created nothing was lost: there is no printer to be
    // had. Once created, the job was: the printer's line is at fault.
    return step == QueueStep::CreateJob ? ipp::kNotAcceptingJobs : ipp::kServiceUnavailable;
  }
  if (printerRefuses(error)) return ipp::kNotAcceptingJobs;
  return ipp::kOtherFailure;
}

QueueStatus SpoolerPrintQueue::findDestination() {
  std::wstring name;
  DWORD error = spooler_.defaultPrinter(name);
  if (error == ERROR_SUCCESS) error = spooler_.openPrinter(name, printer_);
  if (error != ERROR_SUCCESS) printer_ = nullptr;
  return spoolerStatus(QueueStep::FindDestination, error);
}

QueueStatus SpoolerPrintQueue::createJob() {
  DWORD status = 0;
  DWORD attributes = 0;
  DWORD error = spooler_.printerState(printer_, status, attributes);
  if (error == ERROR_SUCCESS && ((status & kHoldingStatus) != 0 || (attributes & kHoldingAttributes) != 0)) {
    return ipp::kNotAcceptingJobs;
  }
  if (error == ERROR_SUCCESS) {
    error = spooler_.startDocument(printer_, std::wstring(kJobTitle), dataTypeFor(spooler_, printer_));
  }
  documentOpen_ = error == ERROR_SUCCESS;
  return spoolerStatus(QueueStep::CreateJob, error);
}

QueueStatus SpoolerPrintQueue::send(std::uint8_t byte) {
  return spoolerStatus(QueueStep::Send, spooler_.write(printer_, byte));
}

// A document begun is ended even after a failed byte, so that the job
// holds what was printed up to that byte; the spooler's answer to the end
// says whether it took the job.
QueueStatus SpoolerPrintQueue::finishJob() {
  const DWORD error = documentOpen_ ? spooler_.endDocument(printer_) : ERROR_SUCCESS;
  if (printer_ != nullptr) spooler_.closePrinter(printer_);
  printer_ = nullptr;
  documentOpen_ = false;
  return spoolerStatus(QueueStep::FinishJob, error);
}

PrintQueue& spoolerPrintQueue() {
  static SpoolerPrintQueue queue(winspoolSpooler());
  return queue;
}

}  // namespace torvanel
