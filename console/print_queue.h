// The system's print queue as the printer of last resort: when the machine
// has no printer device, each printed answer becomes one job on the print
// scheduler's default destination.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/run_error.h"

namespace torvanel {

// What the scheduler answered, as an IPP status code (RFC 8011): below 0x0100
// the request succeeded. A scheduler that cannot be reached, or a connection
// that breaks, is reported as service-unavailable, as the CUPS library does.
using QueueStatus = int;

namespace ipp {
inline constexpr QueueStatus kOk = 0x0000;
// Every status from here up is a failure; below it, a success.
inline constexpr QueueStatus kFirstFailure = 0x0100;
inline constexpr QueueStatus kBadRequest = 0x0400;
inline constexpr QueueStatus kForbidden = 0x0401;
inline constexpr QueueStatus kNotAuthenticated = 0x0402;
inline constexpr QueueStatus kNotAuthorized = 0x0403;
inline constexpr QueueStatus kNotPossible = 0x0404;
inline constexpr QueueStatus kNotFound = 0x0406;
inline constexpr QueueStatus kDocumentFormatNotSupported = 0x040A;
inline constexpr QueueStatus kInternalError = 0x0500;
inline constexpr QueueStatus kServiceUnavailable = 0x0502;
inline constexpr QueueStatus kNotAcceptingJobs = 0x0506;
// The CUPS library's own codes: a password prompt the program cannot answer,
// a secure connection that could not be made, or one the server demands.
inline constexpr QueueStatus kAuthenticationCanceled = 0x1000;
inline constexpr QueueStatus kSecureConnectionFailed = 0x1001;
inline constexpr QueueStatus kUpgradeRequired = 0x1002;
// The program's own, beyond every code the library gives: the scheduler did
// not answer within the time-out, and the job (once the scheduler holds one)
// has been given up; or the scheduler ended the job itself (it was cancelled
// or aborted) before it could print.
inline constexpr QueueStatus kNoAnswer = 0x1F00;
inline constexpr QueueStatus kJobEnded = 0x1F01;
// A failure of the print system that names no condition the program knows
// (the Windows spooler's other errors): an input/output error at any step.
inline constexpr QueueStatus kOtherFailure = 0x1F02;
}  // namespace ipp

// How long the scheduler may keep the program waiting at any one step of a
// job before it counts as not ready: the printer device's rule for a byte.
inline constexpr std::chrono::milliseconds kSchedulerTimeout = std::chrono::seconds(30);

// The steps of one job, in the order the channel takes them.
enum class QueueStep {
  FindDestination,  // reach the scheduler, find its default destination
  CreateJob,        // create the job and open its one document
  Send,             // one byte of the document
  FinishJob,        // close the document: the job is complete
};

// The run error of a step the scheduler did not grant; nothing when it did.
std::optional<RunErrorCode> queueFailureCode(QueueStep step, QueueStatus status);

// One job at a time, driven by the printer channel.
class PrintQueue {
 public:
  virtual ~PrintQueue() = default;
  // Finds the destination the job will go to.
  virtual QueueStatus findDestination() = 0;
  // Creates the job (title "TORVANEL", one copy) and starts its document, of
  // format text/plain so that any destination prints the bytes as text.
  virtual QueueStatus createJob() = 0;
  // Sends one byte of the document at once.
  virtual QueueStatus send(std::uint8_t byte) = 0;
  // Ends the document and the job, and lets go of the scheduler. Also called
  // after a failed step, to give everything back.
  virtual QueueStatus finishJob() = 0;
};

}  // namespace torvanel
