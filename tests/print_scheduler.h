// A CUPS scheduler of the test's own: its configuration, spool and logs in a
// temporary directory, listening on a Unix socket only, run as the user lp
// when the tests run as root, with one raw destination whose backend keeps
// every job it is given (its bytes, title, copies and format) as files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/command_runner.h"

namespace torvanel::testing {

struct CapturedJob {
  std::string title;
  std::string copies;
  std::string format;
  std::string bytes;
};

class PrintScheduler {
 public:
  // The path of cupsd, or empty when it is not installed.
  static std::filesystem::path daemonPath();

  // `defaultDestination`: whether the one destination is the scheduler's
  // default; `passwordRequired`: whether a job for it needs a user name and
  // password (HTTP Basic). Starts the scheduler and waits (bounded) for its
  // socket.
  explicit PrintScheduler(bool defaultDestination = true, bool passwordRequired = false);
  ~PrintScheduler();
  PrintScheduler(const PrintScheduler&) = delete;
  PrintScheduler& operator=(const PrintScheduler&) = delete;

  // Empty when the scheduler is up; otherwise what went wrong and its log.
  const std::string& startFailure() const { return startFailure_; }
  const std::filesystem::path& socketPath() const { return socket_; }
  // "CUPS_SERVER=<socket>" and a HOME and CUPS_SERVERROOT of the test's own,
  // so that no lpoptions or client.conf of this machine takes part.
  std::vector<std::string> clientEnvironment() const;

  // The destination stops accepting jobs (cupsreject); true when it did.
  bool rejectJobs();
  // Ends the scheduler (SIGTERM, SIGKILL after a few seconds).
  void stop();
  // Stops the scheduler where it stands (SIGSTOP), and lets it go on
  // (SIGCONT): a scheduler that takes connections and answers nothing.
  void pause();
  void resume();
  // Cancels every job on the destination (the `cancel` command); true when
  // it did.
  bool cancelJobs();
  // Waits (bounded) until the scheduler lists `count` jobs of the given
  // kind: "not-completed" (held, pending, printing) or "completed" (ended
  // in any way: printed, cancelled or aborted).
  bool waitForJobs(const std::string& whichJobs, std::size_t count) const;

  // The jobs the backend has been given, in the order of their numbers;
  // waits (bounded) until at least `count` are there.
  std::vector<CapturedJob> jobs(std::size_t count = 0) const;
  // The scheduler's own list of every job it has been given (lpstat).
  std::string jobList() const;
  // The same with each job's state reasons ("Alerts:"), as `lpstat -l` shows.
  std::string jobDetails() const;
  // The scheduler's socket moves away and back: while it is away nobody can
  // reach the scheduler, and connections made before stay as they are.
  bool hideSocket();
  bool showSocket();

 private:
  void writeConfiguration(bool defaultDestination, bool passwordRequired);
  bool waitForSocket();
  CommandResult client(const std::string& program, const std::vector<std::string>& arguments) const;

  TemporaryDirectory directory_;
  std::filesystem::path socket_;
  std::filesystem::path captured_;
  pid_t daemon_ = -1;
  std::string startFailure_;
};

}  // namespace torvanel::testing
