/*
 * Runs a child process with its standard input and output redirected to files, waits for it to
 * end, and returns its wall-clock time and exit status.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"

extern char** environ;

namespace torvanel::bench {

RunResult runRedirected(const std::vector<std::string>& command, const std::string& input,
                        const std::string& output) {
  ::unlink(output.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the child, so the driver's own streams stay untouched.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv;
  // The pointers borrow from `command`, which outlives the spawn; the cast only satisfies the
  // `char*` signature.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  // Searches PATH, so a bare "cat" works; failure comes back as the return value, not through
  // errno.
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
    std::exit(2);
  }
  int status = 0;
  pid_t waited = 0;
  // A signal can interrupt the wait, so EINTR retries until the child is reaped.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (waited == child && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace torvanel::bench
