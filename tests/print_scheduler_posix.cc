/*
 * Runs a private cupsd as a child process and drives it with the CUPS command-line tools. The
 * constructor writes the configuration, forks, executes a copy of the daemon and waits until its
 * socket takes a connection. The child's process id in daemon_ is what the stopping, pausing and
 * destroying methods share; it is above 0 only while there is a child not yet reaped. Requests go
 * through client(), which points each tool at the private socket. Printed data comes back by
 * another way: the backend leaves files in captured_, and jobs() reads them there.
 */
#include "tests/print_scheduler.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/test_support.h"

namespace torvanel::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The queue's name in both configuration files and in the cancel and cupsreject commands. The
// backend's file name and the scheme of the device URI are written out separately and must agree
// with each other, because CUPS finds a backend by that scheme.
constexpr std::string_view kDestination = "capture";
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kJobLimit = std::chrono::seconds(20);

// The backend: called without arguments it names its device; with the job's
// arguments (job id, user, title, copies, options, [file]) it stores the
// document and what the job said about itself, the bytes last and whole.
constexpr std::string_view kCaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
dir=${DEVICE_URI#capture:}
printf '%s' "$3" > "$dir/$1.title"
printf '%s' "$4" > "$dir/$1.copies"
printf '%s' "$CONTENT_TYPE" > "$dir/$1.format"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/$1.part" && mv "$dir/$1.part" "$dir/$1.bytes"
)";

// The temporary stream is closed at the end of its statement, so the text is in the file before
// the mode is set. Setting the mode explicitly keeps the umask from deciding it.
void writeFile(const fs::path& path, std::string_view text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

struct RunUser {
  uid_t uid;
  gid_t gid;
};

// lp when the tests run as root (the scheduler refuses nothing to its own
// user); otherwise the tests' own user.
RunUser schedulerUser() {
  if (::geteuid() == 0) {
    // Without an lp entry this falls through to the tests' own ids, and the constructor then skips
    // the change of user.
    if (const passwd* lp = ::getpwnam("lp")) return {lp->pw_uid, lp->pw_gid};
  }
  return {::geteuid(), ::getegid()};
}

}  // namespace

fs::path PrintScheduler::daemonPath() {
  fs::path found = findOnPath("cupsd");
  // /usr/sbin is often not on an ordinary user's PATH, so it is tried as well.
  if (found.empty() && ::access("/usr/sbin/cupsd", X_OK) == 0) found = "/usr/sbin/cupsd";
  return found;
}

PrintScheduler::PrintScheduler(bool defaultDestination, bool passwordRequired) {
  const fs::path daemon = daemonPath();
  if (daemon.empty()) {
    startFailure_ = "cupsd is not installed";
    return;
  }
  // Both paths must be set before writeConfiguration(), which writes them into cupsd.conf and
  // printers.conf. The return above leaves daemon_ at -1, so the destructor then has nothing to
  // stop.
  socket_ = directory_.path() / "cups.sock";
  captured_ = directory_.path() / "jobs";
  writeConfiguration(defaultDestination, passwordRequired);
  // The system's confinement profile for the scheduler (AppArmor) is bound
  // to its installed path and allows none of this directory: the same
  // program, run from a copy, is the test's own.
  const fs::path daemonCopy = directory_.path() / "bin" / "cupsd";
  // The bin directory exists only once writeConfiguration() has run.
  fs::copy_file(daemon, daemonCopy);
  fs::permissions(daemonCopy, fs::perms(0755));
  const RunUser user = schedulerUser();
  const std::string root = directory_.path().string();
  const std::string conf = root + "/cupsd.conf";
  const std::string files = root + "/cups-files.conf";
  const std::string log = root + "/log/cupsd.out";
  // The option -f keeps cupsd in the foreground, so this process id stays the daemon's own and the
  // later signals and waitpid calls reach it.
  daemon_ = ::fork();
  if (daemon_ == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    if (out >= 0) ::dup2(out, STDOUT_FILENO), ::dup2(out, STDERR_FILENO);
    if (none >= 0) ::dup2(none, STDIN_FILENO);
    if (::geteuid() == 0 && user.uid != 0) {
      // The groups go first: after setuid the process would no longer have the right to change
      // them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
        ::_exit(126);
      }
    }
    ::execl(daemonCopy.c_str(), "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (daemon_ < 0) {
    startFailure_ = "fork failed";
  } else if (!waitForSocket()) {
    // The child is ended and reaped before its logs are read, so they have stopped growing. If
    // waitForSocket() already reaped it, this call does nothing.
    stop();
    startFailure_ = "cupsd did not start:\n" + readFile(log) +
                    readFile(directory_.path() / "log" / "error_log");
  }
}

PrintScheduler::~PrintScheduler() { stop(); }

void PrintScheduler::writeConfiguration(bool defaultDestination, bool passwordRequired) {
  const fs::path root = directory_.path();
  for (const char* sub : {"bin/backend", "bin/daemon", "spool/tmp", "cache", "state", "log", "jobs",
                          "client"}) {
    fs::create_directories(root / sub);
  }
  // The scheduler runs its backends through cups-exec from its own ServerBin.
  fs::create_symlink("/usr/lib/cups/daemon/cups-exec", root / "bin/daemon/cups-exec");
  // A backend must not be writable by anyone but its owner, or the
  // scheduler will not run it; 0755 runs it as the scheduler's user.
  writeFile(root / "bin/backend/capture", kCaptureBackend, fs::perms(0755));
  const std::string dir = root.string();
  // A destination that wants a password.
  const std::string destinationLocation =
      passwordRequired ? "<Location /printers/" + std::string(kDestination) +
                             ">\n  AuthType Basic\n  Require valid-user\n  Order allow,deny\n"
                             "  Allow all\n</Location>\n"
                       : "";
  // The socket is the only Listen line. CUPS applies the most specific Location, so a password
  // section for /printers/capture takes precedence over the open one for "/".
  writeFile(root / "cupsd.conf", "Listen " + socket_.string() + "\n" + destinationLocation +
                                     R"(LogLevel debug
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)");
  std::string files = "ServerRoot " + dir + "\nServerBin " + dir + "/bin\nDataDir /usr/share/cups\n";
  files += "CacheDir " + dir + "/cache\nStateDir " + dir + "/state\nRequestRoot " + dir + "/spool\n";
  files += "TempDir " + dir + "/spool/tmp\nErrorLog " + dir + "/log/error_log\n";
  files += "AccessLog " + dir + "/log/access_log\nPageLog " + dir + "/log/page_log\n";
  files += "Printcap " + dir + "/printcap\nSandboxing Relaxed\n";
  const RunUser user = schedulerUser();
  if (::geteuid() == 0) files += "User lp\nGroup lp\n";
  // A destination that wants a password takes nobody on trust: the
  // credentials of the local connection (PeerCred) do not stand in for one.
  if (passwordRequired) files += "PeerCred Off\n";
  writeFile(root / "cups-files.conf", files);
  // The section name decides the default. With true the file holds "<DefaultPrinter capture>" and
  // "DeviceURI capture:" followed by the jobs directory; the backend strips "capture:" to learn
  // where to store its files.
  const std::string section = defaultDestination ? "DefaultPrinter" : "Printer";
  writeFile(root / "printers.conf", "<" + section + " " + std::string(kDestination) +
                                        ">\nDeviceURI capture:" + captured_.string() +
                                        "\nState Idle\nAccepting Yes\nShared No\n</" + section +
                                        ">\n");
  // The scheduler's user writes its state, spool, logs and the jobs; the
  // configuration and the backend stay the test's.
  fs::permissions(root, fs::perms(0755));
  // chown is not recursive, so spool and spool/tmp are both listed. "." is the directory itself,
  // in which the scheduler creates its socket.
  for (const char* own : {".", "printers.conf", "spool", "spool/tmp", "cache", "state", "log", "jobs"}) {
    if (::chown((root / own).c_str(), user.uid, user.gid) != 0) {
      startFailure_ = std::string("chown failed: ") + std::strerror(errno);
    }
  }
}

bool PrintScheduler::waitForSocket() {
  const auto deadline = Clock::now() + kStartLimit;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  while (Clock::now() < deadline) {
    int status = 0;
    // A child that has already ended is reaped here and forgotten, so that stop() cannot signal a
    // process id the system may have given to another process.
    if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting proves more than the file's existence: a socket that is bound but not yet
    // listening refuses.
    const bool up =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On a time-out daemon_ stays set, and the constructor's stop() ends the child.
  return false;
}

void PrintScheduler::stop() {
  // Makes a second call harmless, such as the destructor's after an explicit stop. It also keeps
  // -1 from kill, where it would mean every process the caller may signal.
  if (daemon_ <= 0) return;
  ::kill(daemon_, SIGTERM);
  ::kill(daemon_, SIGCONT);  // a paused scheduler takes the signal when it goes on
  const auto deadline = Clock::now() + kStopLimit;
  int status = 0;
  // waitpid gives 0 while the child runs. Past the limit SIGKILL, which cannot be caught, lets the
  // blocking wait finish.
  while (::waitpid(daemon_, &status, WNOHANG) != daemon_) {
    if (Clock::now() > deadline) {
      ::kill(daemon_, SIGKILL);
      ::waitpid(daemon_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  daemon_ = -1;
}

void PrintScheduler::pause() {
  if (daemon_ > 0) ::kill(daemon_, SIGSTOP);
}

void PrintScheduler::resume() {
  if (daemon_ > 0) ::kill(daemon_, SIGCONT);
}

std::string PrintScheduler::jobDetails() const {
  return client("lpstat", {"-W", "all", "-l", "-o"}).output;
}

bool PrintScheduler::hideSocket() {
  // Only the name moves; the listening socket stays open, so showSocket() restores access without
  // a restart.
  return ::rename(socket_.c_str(), (socket_.string() + ".away").c_str()) == 0;
}

bool PrintScheduler::showSocket() {
  return ::rename((socket_.string() + ".away").c_str(), socket_.c_str()) == 0;
}

bool PrintScheduler::cancelJobs() {
  return client("cancel", {std::string(kDestination)}).succeeded();
}

bool PrintScheduler::waitForJobs(const std::string& whichJobs, std::size_t count) const {
  const auto deadline = Clock::now() + kJobLimit;
  for (;;) {
    const std::string list = client("lpstat", {"-W", whichJobs, "-o"}).output;
    const auto listed = static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n'));
    // lpstat prints one line for each job here, so newlines are counted. The match is exact: three
    // jobs listed when two are asked for means waiting on.
    if (listed == count) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> PrintScheduler::clientEnvironment() const {
  return {"CUPS_SERVER=" + socket_.string(), "HOME=" + (directory_.path() / "client").string(),
          "CUPS_SERVERROOT=" + (directory_.path() / "client").string()};
}

CommandResult PrintScheduler::client(const std::string& program,
                                     const std::vector<std::string>& arguments) const {
  fs::path found = findOnPath(program);
  if (found.empty()) found = fs::path("/usr/sbin") / program;
  // env sets the variables for this one command and leaves the tests' own environment alone: "env
  // CUPS_SERVER=... HOME=... CUPS_SERVERROOT=... <path of cancel> capture".
  std::vector<std::string> command{"env"};
  const std::vector<std::string> environment = clientEnvironment();
  command.insert(command.end(), environment.begin(), environment.end());
  command.push_back(found.string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand(command, {}, std::chrono::seconds(30));
}

bool PrintScheduler::rejectJobs() {
  return client("cupsreject", {std::string(kDestination)}).succeeded();
}

std::string PrintScheduler::jobList() const {
  return client("lpstat", {"-W", "all", "-o"}).output;
}

std::vector<CapturedJob> PrintScheduler::jobs(std::size_t count) const {
  const auto deadline = Clock::now() + kJobLimit;
  std::vector<int> numbers;
  for (;;) {
    numbers.clear();
    for (const auto& entry : fs::directory_iterator(captured_)) {
      // The backend renames .part to .bytes as its last step, after writing the title, copies and
      // format, so a .bytes name marks a complete job. "12.bytes" gives 12.
      if (entry.path().extension() == ".bytes") numbers.push_back(std::stoi(entry.path().stem()));
    }
    // A count of 0 leaves after the first pass. After the deadline the jobs found so far are
    // returned, so a caller may get fewer than it asked for.
    if (numbers.size() >= count || Clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Directory order is unspecified; sorting as numbers puts 9 before 10, which sorting as text
  // would not.
  std::sort(numbers.begin(), numbers.end());
  std::vector<CapturedJob> found;
  for (const int number : numbers) {
    const fs::path base = captured_ / std::to_string(number);
    found.push_back({readFile(base.string() + ".title"), readFile(base.string() + ".copies"),
                     readFile(base.string() + ".format"), readFile(base.string() + ".bytes")});
  }
  return found;
}

}  // namespace torvanel::testing
