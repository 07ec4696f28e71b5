// The print queue of the CUPS scheduler.
#pragma once

#include <chrono>
#include <memory>

#include "console/print_queue.h"

namespace torvanel {

// The CUPS scheduler, reached through libcups (its CUPS_SERVER, client.conf
// and lpoptions rules); the library is loaded by the first job, never before.
// Nobody is asked for a password: a scheduler that wants one refuses the job.
// A job is held on the scheduler until its document is complete and still
// wanted, so that an answer reported as not printed never prints later; one
// that is given up is cancelled. Every wait on the scheduler is bounded by
// kSchedulerTimeout.
PrintQueue& cupsPrintQueue();
// The same with a time-out of its own.
std::unique_ptr<PrintQueue> makeCupsPrintQueue(std::chrono::milliseconds timeout);

}  // namespace torvanel
