// Any bytes as the answer file of a whole run with both streams redirected:
// the run ends in one of its defined ways, and the output ends with what
// that ending writes: "END" after the last screen, "*Break*", or one failure
// report of a known run error. The printer is closed at the end, and was
// only ever used while open.
//
// Input: byte 0 chooses the printer's condition (see printerFor), the other
// bytes are the answer file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/program_frame.h"
#include "common/run_error.h"
#include "fuzz/fuzz_check.h"
#include "tests/in_process_run.h"
#include "tests/test_support.h"

namespace torvanel {
namespace {

using fuzzing::check;
using testing::StringSink;

constexpr std::string_view kLineEnd = "\r\n";

bool knownCode(RunErrorCode code) {
  switch (code) {
    case RunErrorCode::IllegalFunctionCall:
    case RunErrorCode::Overflow:
    case RunErrorCode::DivisionByZero:
    case RunErrorCode::DeviceTimeout:
    case RunErrorCode::DeviceFault:
    case RunErrorCode::OutOfPaper:
    case RunErrorCode::DeviceIoError:
    case RunErrorCode::InputPastEndOfFile:
    case RunErrorCode::DeviceUnavailable:
    case RunErrorCode::PermissionDenied:
    case RunErrorCode::OutOfMemory:
      return true;
  }
  return false;
}

// Low 2 bits: 0 a working printer, 1 no printer at all, 2 one that cannot be
// opened, 3 one whose write of the byte numbered by the upper bits (0 to 63)
// fails with a condition.
void setUpPrinter(std::uint8_t choice, FakePrinterDevice& device, std::string& path) {
  path = "/dev/lp0";
  switch (choice & 3) {
    case 0:
      break;
    case 1:
      path.clear();
      break;
    case 2:
      device.openError = EACCES;
      break;
    case 3: {
      constexpr long kConditions[] = {0, -EIO, -ENOSPC, -ETIMEDOUT, -ENODEV, -EACCES, -EINTR};
      const std::size_t index = choice >> 2;
      device.writeFault = FakePrinterDevice::WriteFault{
          index, kConditions[index % (sizeof kConditions / sizeof kConditions[0])]};
      break;
    }
  }
}

void checkRun(std::uint8_t printerChoice, std::string_view answers, std::string_view input) {
  FakePrinterDevice device;
  std::string path;
  setUpPrinter(printerChoice, device, path);
  StringSink output;
  const testing::InProcessRun run = testing::runInProcess(answers, output, device, path);
  const std::optional<ProgramEnding>& ending = run.ending;
  check(ending.has_value(), "the dialogue ends only by an ending", input);
  const std::string& bytes = output.bytes();
  switch (ending->kind) {
    case EndingKind::Normal:
      check(bytes.ends_with(std::string("END") + std::string(kLineEnd)),
            "a normal end writes END last", input);
      break;
    case EndingKind::Break:
      check(bytes.ends_with("*Break*"), "a break writes *Break* last", input);
      break;
    case EndingKind::Failure:
      check(knownCode(ending->code), "a failure is a known run error", input);
      check(bytes.ends_with(failureReport(ending->code, ending->site)),
            "a failure writes its report last", input);
      break;
  }
  check(output.flushes() > 0, "the output is flushed at the end", input);
  check(!run.printerOpenAfter && !device.isOpen(), "the printer is closed at the end", input);
  check(device.misuseCount == 0, "the printer is used only while open", input);
}

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  torvanel::checkRun(data[0], input.substr(1), input);
  return 0;
}
