#include "tests/printerless_run.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace torvanel::testing {

namespace {

namespace fs = std::filesystem;

// Inside the new namespace: the real /dev kept at $1 for its harmless nodes,
// a fresh /dev with those nodes only, then the program with its environment.
// A hidden file has /dev/null mounted over it: it is there but empty.
// The print lookups of the environment the tests run in are left out.
constexpr std::string_view kPrivateDevices = R"(
old=$1; fifo=$2; hidden=$3; shift 3
if [ -n "$hidden" ]; then mount --bind /dev/null "$hidden" || exit 99; fi
{ mount --bind /dev "$old" && mount -t tmpfs -o mode=0755 tmpfs /dev; } || exit 99
for node in null zero full random urandom; do
  : > "/dev/$node" && mount --bind "$old/$node" "/dev/$node" || exit 99
done
if [ "$fifo" = fifo ]; then mkfifo -m 0666 /dev/lp0 || exit 99; fi
exec env -u LPDEST -u PRINTER -u CUPS_SERVER "$@"
)";

}  // namespace

CommandResult runWithoutPrinterDevice(const PrinterlessRun& run) {
  TemporaryDirectory mountPoint;
  std::vector<std::string> command{"unshare", "--mount", "--propagation", "private"};
  // Without root a user namespace of one's own gives the right to mount.
  if (::geteuid() != 0) command.push_back("--map-current-user");
  command.insert(command.end(), {"sh", "-c", std::string(kPrivateDevices), "sh",
                                 mountPoint.path().string(), run.fifoAtPrinterPath ? "fifo" : "-",
                                 run.hiddenFile});
  command.insert(command.end(), run.environment.begin(), run.environment.end());
  command.push_back(TORVANEL_EXECUTABLE);
  return runCommand(command, run.input, std::chrono::seconds(60));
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
