/*
 * Starts the built program as a child process and collects its output and how it ended. A one-shot
 * run goes either through temporary files or through two pipes worked at a set pace, and kills the
 * child with SIGKILL once the time limit passes. When no child can be started, a one-shot run
 * returns the result with its defaults. PipedProgram instead keeps the child alive between calls,
 * so a caller can alternate send() and waitForTail() and then call finish(). In the pipe runs a
 * failed exec shows as exit status 127.
 */
#include "tests/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/command_runner.h"

namespace torvanel::testing {

ProcessResult runProgramWithInput(const std::string& input, std::chrono::milliseconds limit) {
  TemporaryFile in;
  TemporaryFile out;
  {
    // The inner scope closes the stream, so all the input is in the file before the child opens
    // it.
    std::ofstream file(in.path(), std::ios::binary);
    file << input;
  }
  ProcessResult result;
  const pid_t child = startWithFiles(TORVANEL_EXECUTABLE, {"torvanel"}, in.path(), out.path());
  // No child: nothing to wait for or kill (kill(-1, ...) would end every
  // process of this user).
  if (child < 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  rusage usage{};
  for (;;) {
    // With WNOHANG, wait4 returns 0 while the child runs, which leaves room for the deadline
    // check. It also hands over the child's processor time, which waitpid does not.
    const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::wait4(child, &status, 0, &usage);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto microseconds = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  result.cpuTime = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.output = readFile(out.path());
  return result;
}

namespace {

// Writes the input at its pace, then closes the pipe. A program that ended
// early takes no more: the write fails (SIGPIPE is ignored) and that ends it.
void feedInput(int fd, const std::string& input, const PipeDelivery& delivery) {
  std::string_view left = input;
  while (!left.empty()) {
    const std::size_t chunk = delivery.inputChunk == 0 ? left.size() : delivery.inputChunk;
    // substr stops at the end of the input: 10 bytes with an inputChunk of 4 go out as 4, 4 and 2.
    std::string_view piece = left.substr(0, chunk);
    left.remove_prefix(piece.size());
    while (!piece.empty()) {
      const ssize_t written = ::write(fd, piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ::close(fd);
        return;
      }
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
    std::this_thread::sleep_for(delivery.inputGap);
  }
  ::close(fd);
}

}  // namespace

// A second thread feeds the input while this one reads. With a single thread, the program could
// block on a full output pipe while the parent blocks on a full input pipe.
ProcessResult runProgramThroughPipes(const std::string& input, const PipeDelivery& delivery,
                                     std::chrono::milliseconds limit) {
  std::signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  int toChild[2];
  int fromChild[2];
  // O_CLOEXEC closes the original descriptors at exec, and only the copies made by dup2 remain.
  // Otherwise the program would hold a write end of its own input and never see end of file.
  if (::pipe2(toChild, O_CLOEXEC) != 0) return result;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return result;
  }
  // Only the program's ends get the flag. The parent's ends are separate open files and still
  // block, so feedInput does not meet EAGAIN.
  if (delivery.nonBlocking) {
    // The flag belongs to the open pipe, so the program inherits it.
    ::fcntl(toChild[0], F_SETFL, ::fcntl(toChild[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(fromChild[1], F_SETFL, ::fcntl(fromChild[1], F_GETFL) | O_NONBLOCK);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::execl(TORVANEL_EXECUTABLE, "torvanel", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (child < 0) {
    // No child to feed, kill or wait for.
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return result;
  }
  // The thread owns toChild[1] and closes it. It refers to the caller's input and delivery, so it
  // must be joined before this function returns.
  std::thread writer(feedInput, toChild[1], std::cref(input), std::cref(delivery));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string block(delivery.outputChunk, '\0');
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fromChild[0], POLLIN, 0};
    // Once the time is up ready is 0 even if bytes are waiting, so endless output cannot outlast
    // the limit.
    const int ready = left.count() <= 0 ? 0 : ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0) continue;
    if (ready == 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    const ssize_t got = ::read(fromChild[0], block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(block.data(), static_cast<std::size_t>(got));
    std::this_thread::sleep_for(delivery.outputGap);
  }
  ::close(fromChild[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // With the child gone, a write to its input fails, so a feeder still in mid-input comes to an
  // end too.
  writer.join();
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace torvanel::testing

namespace torvanel::testing {

PipedProgram::PipedProgram() {
  int input[2];
  int output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) return;
  pid_ = ::fork();
  // The child closes the parent's ends, above all input[1]: while it held that writer, finish()
  // could not bring its input to end of file.
  if (pid_ == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::close(input[1]);
    ::close(output[0]);
    ::execl(TORVANEL_EXECUTABLE, "torvanel", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  toChild_ = input[1];
  fromChild_ = output[0];
}

// The kill comes first because finish() waits without a limit. After an earlier finish() pid_ is
// -1 and nothing is left to do.
PipedProgram::~PipedProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    finish();
  }
}

// The tail is compared with all output so far, so waiting again for the same prompt before new
// bytes arrive returns true at once.
bool PipedProgram::waitForTail(std::string_view tail, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::string_view(output_).ends_with(tail)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd request{fromChild_, POLLIN, 0};
    if (::poll(&request, 1, static_cast<int>(left.count())) <= 0) continue;
    char block[4096];
    const ssize_t got = ::read(fromChild_, block, sizeof block);
    if (got <= 0) return false;
    output_.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

void PipedProgram::send(std::string_view bytes) {
  if (::write(toChild_, bytes.data(), bytes.size()) < 0) return;
}

int PipedProgram::finish() {
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
  char block[4096];
  // The output is drained before waitpid, since a program blocked on a full pipe would never exit.
  while (fromChild_ >= 0) {
    const ssize_t got = ::read(fromChild_, block, sizeof block);
    if (got <= 0) break;
    output_.append(block, static_cast<std::size_t>(got));
  }
  if (fromChild_ >= 0) ::close(fromChild_);
  fromChild_ = -1;
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace torvanel::testing
