#include "tests/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace torvanel::testing {

namespace {

struct TempFile {
  std::string path;
  TempFile() {
    char pattern[] = "/tmp/torvanel-test-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    path = pattern;
  }
  ~TempFile() { std::remove(path.c_str()); }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

ProcessResult runProgramWithInput(const std::string& input, std::chrono::milliseconds limit) {
  TempFile in;
  TempFile out;
  {
    std::ofstream file(in.path, std::ios::binary);
    file << input;
  }
  ProcessResult result;
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.path.c_str(), O_RDONLY);
    const int outFd = ::open(out.path.c_str(), O_WRONLY | O_TRUNC);
    if (inFd < 0 || outFd < 0) ::_exit(127);
    ::dup2(inFd, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::execl(TORVANEL_EXECUTABLE, "torvanel", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.output = readAll(out.path);
  return result;
}

}  // namespace torvanel::testing
