#include "tests/printerless_run.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>

namespace torvanel::testing {

namespace {

namespace fs = std::filesystem;

// Inside the new namespace: the real /dev kept at $1 for its harmless nodes,
// a fresh /dev with those nodes only, then the program with its environment.
// A hidden file has /dev/null mounted over it: it is there but empty. A
// printer device of the test's own (a pseudo-terminal) is bound at /dev/lp0.
// The print lookups of the environment the tests run in are left out.
constexpr std::string_view kPrivateDevices = R"(
old=$1; fifo=$2; hidden=$3; device=$4; shift 4
if [ -n "$hidden" ]; then mount --bind /dev/null "$hidden" || exit 99; fi
{ mount --rbind /dev "$old" && mount -t tmpfs -o mode=0755 tmpfs /dev; } || exit 99
for node in null zero full random urandom tty; do
  : > "/dev/$node" && mount --bind "$old/$node" "/dev/$node" || exit 99
done
if [ "$fifo" = fifo ]; then mkfifo -m 0666 /dev/lp0 || exit 99; fi
if [ -n "$device" ]; then : > /dev/lp0 && mount --bind "$old${device#/dev}" /dev/lp0 || exit 99; fi
exec env -u LPDEST -u PRINTER -u CUPS_SERVER "$@"
)";

using Options = std::vector<std::string>;

// How a private mount namespace is made here: as root directly, else (or
// where root lacks the right) in a user namespace of one's own; nothing
// when neither is allowed (a container without the capability, say).
const std::optional<Options>& namespaceOptions() {
  static const std::optional<Options> found = []() -> std::optional<Options> {
    for (Options options : {Options{"--mount", "--propagation", "private"},
                            Options{"--map-root-user", "--mount", "--propagation", "private"}}) {
      // Mounting a tmpfs in the private namespace shows that mounts work in it.
      Options probe{"unshare"};
      probe.insert(probe.end(), options.begin(), options.end());
      probe.insert(probe.end(), {"mount", "-t", "tmpfs", "tmpfs", "/tmp"});
      if (runCommand(probe).succeeded()) return options;
    }
    return std::nullopt;
  }();
  return found;
}

}  // namespace

bool printerDeviceHere() {
  return ::access("/dev/lp0", F_OK) == 0 || ::access("/dev/usb/lp0", F_OK) == 0;
}

std::string printerlessRunUnavailable(const PrinterlessRun& run) {
  if (namespaceOptions()) return {};
  if (run.fifoAtPrinterPath || !run.hiddenFile.empty() || !run.printerDevice.empty() || printerDeviceHere()) {
    return "no private mount namespace can be made here (it needs CAP_SYS_ADMIN or user "
           "namespaces), and this run needs one";
  }
  return {};
}

std::vector<std::string> printerlessCommand(const PrinterlessRun& run,
                                            const std::string& mountPoint) {
  std::vector<std::string> command;
  if (const auto& options = namespaceOptions()) {
    command.emplace_back(findOnPath("unshare").string());
    command.insert(command.end(), options->begin(), options->end());
    command.insert(command.end(), {"sh", "-c", std::string(kPrivateDevices), "sh", mountPoint,
                                   run.fifoAtPrinterPath ? "fifo" : "-", run.hiddenFile,
                                   run.printerDevice});
  } else {
    // No printer device here anyway (printerlessRunUnavailable said so).
    command = {findOnPath("env").string(), "-u", "LPDEST", "-u", "PRINTER", "-u", "CUPS_SERVER"};
  }
  command.insert(command.end(), run.environment.begin(), run.environment.end());
  if (run.command.empty()) {
    command.push_back(TORVANEL_EXECUTABLE);
  } else {
    command.insert(command.end(), run.command.begin(), run.command.end());
  }
  return command;
}

CommandResult runWithoutPrinterDevice(const PrinterlessRun& run) {
  TemporaryDirectory mountPoint;
  return runCommand(printerlessCommand(run, mountPoint.path().string()), run.input,
                    std::chrono::seconds(60));
}

std::string installedLibrary(const std::string& soname) {
  fs::path ldconfig = findOnPath("ldconfig");
  if (ldconfig.empty()) ldconfig = "/sbin/ldconfig";
  const CommandResult cache = runCommand({ldconfig.string(), "-p"});
  std::istringstream lines(cache.output);
  std::string line;
  const std::string arrow = " => ";
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(arrow);
    if (at != std::string::npos && line.find(soname + " ") != std::string::npos) {
      return line.substr(at + arrow.size());
    }
  }
  return {};
}

bool endsWithFailureReport(const std::string& output, std::string_view message) {
  const std::string head = "\r\n" + std::string(message) + " in module TORVANEL at address ";
  constexpr std::size_t kAddressAndLineEnd = 9 + 2;  // "1C42:0A16" CR LF
  const std::size_t at = output.rfind(head);
  return at != std::string::npos && output.size() == at + head.size() + kAddressAndLineEnd &&
         output.ends_with("\r\n");
}

}  // namespace torvanel::testing
