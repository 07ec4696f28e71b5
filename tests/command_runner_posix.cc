#include "tests/command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace torvanel::testing {

namespace {

namespace fs = std::filesystem;

void writeAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// In the child: the three streams from and to the files, then the program.
[[noreturn]] void execWithFiles(std::vector<char*>& argv, const fs::path& in, const fs::path& out,
                                const fs::path& err) {
  const int inFd = ::open(in.c_str(), O_RDONLY);
  const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(127);
  ::dup2(inFd, STDIN_FILENO);
  ::dup2(outFd, STDOUT_FILENO);
  ::dup2(errFd, STDERR_FILENO);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the child; kills it once the limit has passed.
int waitWithLimit(pid_t child, std::chrono::milliseconds limit, bool& timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& command, std::string_view input,
                         std::chrono::milliseconds limit) {
  CommandResult result;
  if (command.empty()) return result;
  TemporaryDirectory files;
  const fs::path in = files.path() / "in";
  const fs::path out = files.path() / "out";
  const fs::path err = files.path() / "err";
  writeAll(in, input);
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) execWithFiles(argv, in, out, err);
  const int status = waitWithLimit(child, limit, result.timedOut);
  result.exited = !result.timedOut && WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.output = readFile(out);
  result.errors = readFile(err);
  return result;
}

fs::path findOnPath(std::string_view name) {
  const char* path = ::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TemporaryFile::TemporaryFile() {
  std::string pattern = (fs::temp_directory_path() / "torvanel-test-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    ::close(fd);
    path_ = pattern;
  }
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "torvanel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace torvanel::testing
