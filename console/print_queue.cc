#include "console/print_queue.h"

#include <algorithm>
#include <array>

namespace torvanel {

namespace {

// The scheduler wants a user the program cannot be: it asks nobody for a
// password.
constexpr std::array kNotAllowed{
    ipp::kForbidden,       ipp::kNotAuthenticated,       ipp::kNotAuthorized,
    ipp::kAuthenticationCanceled, ipp::kSecureConnectionFailed, ipp::kUpgradeRequired,
};

bool notAllowed(QueueStatus status) {
  return std::find(kNotAllowed.begin(), kNotAllowed.end(), status) != kNotAllowed.end();
}

// Without a scheduler or a destination there is no printer, as for a
// missing port.
RunErrorCode destinationFailure(QueueStatus) { return RunErrorCode::DeviceUnavailable; }

// A destination that takes no job is a printer that is there but not
// working; one that has gone since it was found is not there.
RunErrorCode creationFailure(QueueStatus status) {
  if (status == ipp::kServiceUnavailable || status == ipp::kNotFound) {
    return RunErrorCode::DeviceUnavailable;
  }
  return RunErrorCode::DeviceFault;
}

// Once the job is under way a broken connection is a fault of the line to
// the printer; any other refusal is a plain input/output error.
RunErrorCode sendFailure(QueueStatus status) {
  if (status == ipp::kServiceUnavailable) return RunErrorCode::DeviceFault;
  return RunErrorCode::DeviceIoError;
}

// A job the scheduler cancelled or aborted took the document and will never
// print it: the printer failed the answer.
RunErrorCode finishFailure(QueueStatus status) {
  if (status == ipp::kNotAcceptingJobs || status == ipp::kJobEnded) {
    return RunErrorCode::DeviceFault;
  }
  return sendFailure(status);
}

}  // namespace

std::optional<RunErrorCode> queueFailureCode(QueueStep step, QueueStatus status) {
  if (status < ipp::kFirstFailure) return std::nullopt;
  if (notAllowed(status)) return RunErrorCode::PermissionDenied;
  // A scheduler that keeps the program waiting is a printer that is not
  // ready, at whichever step it stops answering.
  if (status == ipp::kNoAnswer) return RunErrorCode::DeviceTimeout;
  if (status == ipp::kOtherFailure) return RunErrorCode::DeviceIoError;
  switch (step) {
    case QueueStep::FindDestination:
      return destinationFailure(status);
    case QueueStep::CreateJob:
      return creationFailure(status);
    case QueueStep::Send:
      return sendFailure(status);
    case QueueStep::FinishJob:
      return finishFailure(status);
  }
  return RunErrorCode::DeviceIoError;
}

}  // namespace torvanel
