// Runs other programs from the tests (cmake, cpack, dpkg-deb, groff, an
// installed copy of TORVANEL) and captures what they write.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace torvanel::testing {

struct CommandResult {
  std::string output;     // standard output
  std::string errors;     // standard error
  int exitStatus = -1;    // the exit code, when it exited normally
  bool exited = false;    // exited normally (not killed by a signal)
  bool timedOut = false;  // killed after the time limit
  bool succeeded() const { return exited && exitStatus == 0; }
};

// Runs `command` (argv[0] looked up on PATH) with `input` as its standard
// input, both output streams captured. A command that cannot be started
// exits with 127.
CommandResult runCommand(const std::vector<std::string>& command, std::string_view input = {},
                         std::chrono::milliseconds limit = std::chrono::minutes(3));

// Starts `program` (looked up on PATH when it names no folder) with the
// arguments `argv` (argv[0] first), its standard input read from `in`, its
// standard output written to `out` and its standard error to `err`; an
// empty path leaves that stream as this process has it. posix_spawn, not
// fork: a copy of the test process (some 80 MiB under the sanitizers) cost
// more than a short run of the program. The child's pid, or -1 when it
// could not be started.
pid_t startWithFiles(const std::string& program, const std::vector<std::string>& argv,
                     const std::filesystem::path& in, const std::filesystem::path& out,
                     const std::filesystem::path& err = {});

// The full path of `name` on PATH, or an empty path when it is not there.
std::filesystem::path findOnPath(std::string_view name);

// The whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A fresh empty file under the system's temporary directory, removed at the
// end of the scope: a program's standard input or output.
class TemporaryFile {
 public:
  TemporaryFile();
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh directory under the system's temporary directory, removed with all
// its contents at the end of the scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace torvanel::testing
