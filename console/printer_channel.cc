#include "console/printer_channel.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include "console/number_text.h"

namespace torvanel {

namespace {

// Each point where the printer fails has its own fixed address in the report.
constexpr FailureSite kOpenSite{0x1C42, 0x0A16};
constexpr FailureSite kWriteSite{0x1C42, 0x0B3E};
constexpr FailureSite kCloseSite{0x1C42, 0x0C5A};

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kFirstPrintable = 32;

// How the conditions a printer reports for a refused byte become run errors.
struct WriteCondition {
  int error;
  RunErrorCode code;
};

constexpr std::array kWriteConditions{
    WriteCondition{ETIMEDOUT, RunErrorCode::DeviceTimeout},
    WriteCondition{EAGAIN, RunErrorCode::DeviceTimeout},
    WriteCondition{EBUSY, RunErrorCode::DeviceTimeout},
    WriteCondition{EIO, RunErrorCode::DeviceFault},
    WriteCondition{ENOSPC, RunErrorCode::OutOfPaper},
    WriteCondition{ENXIO, RunErrorCode::DeviceUnavailable},
    WriteCondition{ENODEV, RunErrorCode::DeviceUnavailable},
    WriteCondition{EACCES, RunErrorCode::PermissionDenied},
    WriteCondition{EPERM, RunErrorCode::PermissionDenied},
    WriteCondition{EROFS, RunErrorCode::PermissionDenied},
};

RunErrorCode writeFailureCode(long result) {
  // A write that takes nothing and reports no condition: the printer is gone.
  if (result == 0) return RunErrorCode::DeviceUnavailable;
  for (const WriteCondition& condition : kWriteConditions) {
    if (-result == condition.error) return condition.code;
  }
  return RunErrorCode::DeviceIoError;
}

}  // namespace

PrinterChannel::PrinterChannel(PrinterDevice& device, std::string devicePath, PrintQueue* queue,
                               std::chrono::milliseconds byteTimeout)
    : device_(device),
      devicePath_(std::move(devicePath)),
      queue_(queue),
      byteTimeout_(byteTimeout) {}

void PrinterChannel::printText(std::string_view text, ItemSeparator separator) {
  writeItem(text, separator);
}

void PrinterChannel::printNumber(float value, ItemSeparator separator) {
  NumberChars number = numberChars(value);
  writeItem(number.item(), separator);
}

void PrinterChannel::writeItem(std::string_view item, ItemSeparator separator) {
  if (!item.empty() && itemNeedsNewLine(item.size())) writeLineEnd();
  for (char c : item) writeByte(static_cast<std::uint8_t>(c));
  applySeparator(separator);
}

// The printer's column counts the characters already on the line, so the
// next one goes into column printColumn + 1: at printColumn 5 ("  ID ") an
// item of 75 characters still fits, one of 76 starts a new line.
bool PrinterChannel::itemNeedsNewLine(std::size_t length) const {
  return printColumn_ != 0 && itemNeedsLineEnd(printColumn_ + 1, kLineWidth, length);
}

void PrinterChannel::applySeparator(ItemSeparator separator) {
  switch (separator) {
    case ItemSeparator::Semicolon:
      break;
    case ItemSeparator::Comma: {
      const int blanks = zoneBlanks(printColumn_ + 1, kLineWidth);
      if (blanks == 0) {
        writeLineEnd();
      } else {
        for (int i = 0; i < blanks; ++i) writeByte(' ');
      }
      break;
    }
    case ItemSeparator::EndLine:
      writeLineEnd();
      break;
  }
}

// The CR brings its LF with it (writeByte), so a line end is one CR.
void PrinterChannel::writeLineEnd() { writeByte(kCarriageReturn); }

void PrinterChannel::writeByte(std::uint8_t byte) {
  if (!isOpen_) open();
  if (byte >= kFirstPrintable) {
    ++printColumn_;
  } else if (byte == kCarriageReturn) {
    printColumn_ = 0;
  } else if (byte == kBackspace && printColumn_ > 0) {
    --printColumn_;
  }
  sendToDevice(byte);
  if (byte == kCarriageReturn) {
    sendToDevice(kLineFeed);
  } else if (byte >= kFirstPrintable && printColumn_ >= kLineWidth) {
    // The printed line wraps as soon as its last column is used, before the
    // next byte is known.
    writeByte(kCarriageReturn);
  }
}

void PrinterChannel::sendToDevice(std::uint8_t byte) {
  if (jobOpen_) {
    checkQueue(QueueStep::Send, queue_->send(byte), kWriteSite);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + byteTimeout_;
  for (;;) {
    const long result = device_.writeByte(handle_, byte);
    if (result == 1) return;
    // A signal that arrives during the write: the byte was not taken, send it
    // again, but within the byte's time-out: a printer whose every write is
    // interrupted is one that takes nothing.
    if (result == -EINTR && std::chrono::steady_clock::now() < deadline) continue;
    raiseRunError(result == -EINTR ? RunErrorCode::DeviceTimeout : writeFailureCode(result),
                  kWriteSite);
  }
}

void PrinterChannel::open() {
  if (!devicePath_.empty()) {
    openDevice();
  } else if (queue_ != nullptr) {
    openJob();
  } else {
    raiseRunError(RunErrorCode::DeviceUnavailable, kOpenSite);
  }
}

void PrinterChannel::openDevice() {
  const int handle = device_.open(devicePath_);
  if (handle < 0) raiseRunError(RunErrorCode::DeviceUnavailable, kOpenSite);
  // Only a character device is a printer; a serial printer (a terminal line)
  // must pass every byte unchanged.
  const bool usable = device_.isCharacterDevice(handle) &&
                      (!device_.isTerminal(handle) || device_.makeRaw(handle) == 0);
  if (!usable) {
    device_.close(handle);
    raiseRunError(RunErrorCode::DeviceUnavailable, kOpenSite);
  }
  handle_ = handle;
  isOpen_ = true;
}

// The job is created by the first byte of the answer, so an answer that
// fails before its summary line leaves no job behind.
void PrinterChannel::openJob() {
  checkOpening(QueueStep::FindDestination, queue_->findDestination());
  checkOpening(QueueStep::CreateJob, queue_->createJob());
  jobOpen_ = true;
  isOpen_ = true;
}

// A job that cannot be begun gives back what it holds of the scheduler.
void PrinterChannel::checkOpening(QueueStep step, QueueStatus status) {
  if (const auto code = queueFailureCode(step, status)) {
    queue_->finishJob();
    raiseRunError(*code, kOpenSite);
  }
}

void PrinterChannel::checkQueue(QueueStep step, QueueStatus status, FailureSite site) {
  if (const auto code = queueFailureCode(step, status)) raiseRunError(*code, site);
}

void PrinterChannel::closeReportingFailure() {
  if (!isOpen_) return;
  const bool job = jobOpen_;
  release();
  if (job) checkQueue(QueueStep::FinishJob, queue_->finishJob(), kCloseSite);
}

void PrinterChannel::closeIgnoringFailure() {
  if (!isOpen_) return;
  if (jobOpen_) queue_->finishJob();
  release();
}

// The channel is closed from here on, whatever the device or the queue says.
void PrinterChannel::release() {
  if (!jobOpen_) device_.close(handle_);
  handle_ = -1;
  isOpen_ = false;
  jobOpen_ = false;
}

}  // namespace torvanel
