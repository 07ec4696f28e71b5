// The printer ("LPT1"): one summary line per printed answer, sent byte by byte
// to the first printer device (or, on a machine with none, to a job on the
// print queue), which is opened by the first byte and given back at the end of
// the answer. Every device failure is a run error raised at the byte that fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/print_layout.h"
#include "console/print_queue.h"
#include "common/run_error.h"

namespace torvanel {

// How long a printer may keep a byte waiting before it counts as not ready.
inline constexpr std::chrono::milliseconds kPrinterByteTimeout = std::chrono::seconds(30);

// What the channel needs of the platform. Each call reports success or the
// errno of its failure (0 for success).
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Opens `path` write-only; returns a handle (>= 0) or -errno.
  virtual int open(const std::string& path) = 0;
  virtual bool isCharacterDevice(int handle) = 0;
  virtual bool isTerminal(int handle) = 0;
  // Raw transfer: every byte passed on unchanged. Returns 0 or errno.
  virtual int makeRaw(int handle) = 0;
  // Writes one byte: returns 1, 0 (refused without a condition) or -errno;
  // -ETIMEDOUT when the device has not taken it within its time-out.
  virtual long writeByte(int handle, std::uint8_t byte) = 0;
  virtual void close(int handle) = 0;
};

class PrinterChannel {
 public:
  static constexpr std::uint8_t kLineWidth = 80;

  // `devicePath` is the device found for the first printer. When there is
  // none ("") each printed answer is a job on `queue`; without a queue the
  // first byte fails with "Device unavailable". A byte the device keeps
  // interrupting is given up, as "Device timeout", once `byteTimeout` has
  // passed since its first try.
  PrinterChannel(PrinterDevice& device, std::string devicePath, PrintQueue* queue = nullptr,
                 std::chrono::milliseconds byteTimeout = kPrinterByteTimeout);
  // A channel that goes away gives its device back, writing nothing.
  ~PrinterChannel() { closeIgnoringFailure(); }
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // An item that does not fit in the room left on the printed line starts on
  // a new one (a CR LF first), unless the printer stands at the line start.
  // The first byte opens the device; a device that cannot be opened is error
  // 68, and a byte the device refuses is the run error of its condition
  // (24, 25, 27, 57, 68 or 70), raised at that byte with the bytes before it
  // already sent. The channel stays open after a failed write.
  void printText(std::string_view text, ItemSeparator separator);
  void printNumber(float value, ItemSeparator separator);

  // Gives the device back; writes nothing. Does nothing when closed. A job
  // on the print queue is finished here, and a job that fails to finish is
  // the run error of its condition: a lost answer never looks printed.
  void closeReportingFailure();
  // Closes as the endings do: a failure of the close is ignored.
  void closeIgnoringFailure();

  bool isOpen() const { return isOpen_; }
  int printColumn() const { return printColumn_; }

 private:
  void writeItem(std::string_view item, ItemSeparator separator);
  bool itemNeedsNewLine(std::size_t length) const;
  void applySeparator(ItemSeparator separator);
  void writeLineEnd();
  void writeByte(std::uint8_t byte);
  void sendToDevice(std::uint8_t byte);
  void open();
  void openDevice();
  void openJob();
  void checkOpening(QueueStep step, QueueStatus status);
  void checkQueue(QueueStep step, QueueStatus status, FailureSite site);
  void release();

  PrinterDevice& device_;
  std::string devicePath_;
  PrintQueue* queue_;
  std::chrono::milliseconds byteTimeout_;
  int handle_ = -1;
  bool isOpen_ = false;
  bool jobOpen_ = false;  // the open printer is a job on the queue
  std::uint8_t printColumn_ = 0;
};

}  // namespace torvanel
