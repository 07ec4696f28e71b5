/*
 * Runs a child program to its end with its three standard streams tied to files, and hands back
 * what it wrote and how it ended. The input is written to a file before the child starts, and the
 * output files are read only after the child has been waited for, so no pipe can fill up and stall
 * either side. The temporary file and directory types own their paths and remove them at the end
 * of the scope.
 */
#include "tests/command_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

// Waits for the child; kills it once the limit has passed.
int waitWithLimit(pid_t child, std::chrono::milliseconds limit, bool& timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every 5 ms until
  // the pid comes back. After a kill, the blocking waitpid reaps the child so that no zombie
  // remains.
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
  // Must outlive both readFile calls below, since its destructor deletes the captured streams.
  TemporaryDirectory files;
  const fs::path in = files.path() / "in";
  const fs::path out = files.path() / "out";
  const fs::path err = files.path() / "err";
  writeAll(in, input);
  const pid_t child = startWithFiles(command[0], command, in, out, err);
  if (child < 0) {
    // As a shell reports a command it cannot start.
    result.exited = true;
    result.exitStatus = 127;
    return result;
  }
  const int status = waitWithLimit(child, limit, result.timedOut);
  // After a timeout, exitStatus keeps its -1, but whatever the child had written by then is still
  // returned.
  result.exited = !result.timedOut && WIFEXITED(status);
  if (result.exited) result.exitStatus = WEXITSTATUS(status);
  result.output = readFile(out);
  result.errors = readFile(err);
  return result;
}

pid_t startWithFiles(const std::string& program, const std::vector<std::string>& argv, const fs::path& in,
                     const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t streams;
  if (::posix_spawn_file_actions_init(&streams) != 0) return -1;
  const auto redirect = [&streams](int fd, const fs::path& path, int flags) {
    // An empty path counts as success and adds no action, so the child inherits that stream.
    return path.empty() || ::posix_spawn_file_actions_addopen(&streams, fd, path.c_str(), flags, 0600) == 0;
  };
  const bool redirected = redirect(STDIN_FILENO, in, O_RDONLY) &&
                          redirect(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC) &&
                          redirect(STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC);
  // posix_spawnp wants pointers to non-const chars, hence the copy; words must not change once
  // pointers refers into it.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_t child = -1;
  if (redirected &&
      ::posix_spawnp(&child, program.c_str(), &streams, nullptr, pointers.data(), environ) != 0) {
    // posix_spawnp returns an error number, not -1, and may leave child unspecified on failure.
    child = -1;
  }
  ::posix_spawn_file_actions_destroy(&streams);
  return child;
}

fs::path findOnPath(std::string_view name) {
  const char* path = ::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".", then
    // /bin.
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TemporaryFile::TemporaryFile() {
  std::string pattern = (fs::temp_directory_path() / "torvanel-test-XXXXXX").string();
  // mkstemp replaces the X's in place, so pattern then holds the real name.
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
  // The error_code overload reports a failed removal without throwing a filesystem_error out of
  // the destructor.
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace torvanel::testing
