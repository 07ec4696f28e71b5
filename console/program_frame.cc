#include "console/program_frame.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace torvanel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
// The pause before typed-ahead keys are thrown away, so that keys struck
// while the report appeared do not answer the prompt.
constexpr auto kKeyPromptPause = std::chrono::milliseconds(250);

void keyPrompt(const FrameDevices& devices) {
  devices.console.writeReport(kLineEnd);
  devices.console.writeReport(kKeyPrompt);
  devices.console.flush();
  devices.keys.pauseFor(kKeyPromptPause);
  devices.keys.discardTypedAhead();
  devices.keys.waitForAnyKey();
  devices.console.writeReport(kLineEnd);
}

}  // namespace

std::string failureReport(RunErrorCode code, FailureSite site) {
  std::array<char, 16> address{};
  std::snprintf(address.data(), address.size(), "%04X:%04X", site.segment, site.offset);
  std::string report(kLineEnd);
  report += runErrorMessage(code);
  report += " in module ";
  report += kModuleName;
  report += " at address ";
  report += address.data();
  report += kLineEnd;
  return report;
}

void finishRun(const ProgramEnding& ending, const FrameDevices& devices) {
  switch (ending.kind) {
    case EndingKind::Normal:
      devices.printer.giveBack();
      break;
    case EndingKind::Failure:
      devices.printer.abandonLine();
      devices.console.writeReport(failureReport(ending.code, ending.site));
      devices.printer.giveBack();
      if (devices.keyPrompt) keyPrompt(devices);
      break;
    case EndingKind::Break:
      devices.console.writeReport(kBreakText);
      devices.printer.giveBack();
      if (devices.keyPrompt) keyPrompt(devices);
      break;
  }
  devices.console.hideCursor();
  devices.console.flush();
}

void runInFrame(const FrameDevices& devices, const std::function<void()>& dialogue) {
  try {
    dialogue();
    endProgram();
  } catch (const ProgramEnding& ending) {
    finishRun(ending, devices);
  }
}

}  // namespace torvanel
