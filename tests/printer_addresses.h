// The addresses that the printer's failure reports show a user, written out
// here instead of being taken from the code under test, so that a report
// whose address moved is caught: the same failure at the same point must
// always show the same address.
#pragma once

#include <cerrno>

#include "common/run_error.h"

namespace torvanel::testing {

// "... in module TORVANEL at address 1C42:0A16": the printer cannot be
// opened (no printer, refused, not a printer, no print job).
inline constexpr FailureSite kPrinterOpenAddress{0x1C42, 0x0A16};
// "... at address 1C42:0B3E": a byte the printer or the print job refused.
inline constexpr FailureSite kPrinterWriteAddress{0x1C42, 0x0B3E};
// "... at address 1C42:0C5A": the finished print job refused.
inline constexpr FailureSite kPrinterCloseAddress{0x1C42, 0x0C5A};
// "Input past end of file in module TORVANEL at address 1B07:06A4".
inline constexpr FailureSite kEndOfInputAddress{0x1B07, 0x06A4};

// What the printer device may answer for a refused byte (-errno, or 0: it
// took nothing and said nothing), and the run error each one is: every
// condition the program tells apart, and two that it does not know.
struct DeviceCondition {
  long result;
  RunErrorCode code;
};
inline constexpr DeviceCondition kDeviceConditions[] = {
    {-ETIMEDOUT, RunErrorCode::DeviceTimeout},    {-EAGAIN, RunErrorCode::DeviceTimeout},
    {-EBUSY, RunErrorCode::DeviceTimeout},        {-EIO, RunErrorCode::DeviceFault},
    {-ENOSPC, RunErrorCode::OutOfPaper},          {-ENXIO, RunErrorCode::DeviceUnavailable},
    {-ENODEV, RunErrorCode::DeviceUnavailable},   {-EACCES, RunErrorCode::PermissionDenied},
    {-EPERM, RunErrorCode::PermissionDenied},     {-EROFS, RunErrorCode::PermissionDenied},
    {0, RunErrorCode::DeviceUnavailable},         {-EPIPE, RunErrorCode::DeviceIoError},
    {-EINVAL, RunErrorCode::DeviceIoError},
};

inline bool sameSite(FailureSite a, FailureSite b) {
  return a.segment == b.segment && a.offset == b.offset;
}

}  // namespace torvanel::testing
