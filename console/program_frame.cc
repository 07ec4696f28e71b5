/*
 * Turns the way a run ends into its last output. runInFrame calls the dialogue and catches the
 * ProgramEnding it throws, or a std::bad_alloc, which it recasts as a numbered failure; both go to
 * finishRun. That writes the text for the ending's kind, closes the printer, may ask for a key,
 * and leaves the cursor hidden and the output flushed. Exceptions of other types pass through to
 * the caller.
 */
#include "console/program_frame.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace torvanel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
// Memory that ran out while the dialogue ran: the frame's own failure point.
constexpr FailureSite kOutOfMemorySite{0x1A00, 0x0170};

void keyPrompt(const FrameDevices& devices) {
  devices.keys.beginKeyPrompt();
  devices.console.writeReport(kLineEnd);
  devices.console.writeReport(kKeyPrompt);
  // Flushed before the pause, so that the prompt is already out while the run waits.
  devices.console.flush();
  // Keys struck while the report appeared must not answer the prompt.
  devices.pause.wait(kKeyPromptPause);
  devices.keys.discardTypedAhead();
  devices.keys.waitForAnyKey();
  devices.console.writeReport(kLineEnd);
}

}  // namespace

void SleepingPause::wait(std::chrono::milliseconds length) { std::this_thread::sleep_for(length); }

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
      devices.printer.closeIgnoringFailure();
      break;
    case EndingKind::Failure:
      devices.console.writeReport(failureReport(ending.code, ending.site));
      devices.printer.closeIgnoringFailure();
      if (devices.keyPrompt) keyPrompt(devices);
      break;
    case EndingKind::Break:
      // No line end first: at an open question the row reads "Distance   ? *Break*".
      devices.console.writeReport(kBreakText);
      devices.printer.closeIgnoringFailure();
      if (devices.keyPrompt) keyPrompt(devices);
      break;
  }
  devices.console.hideCursor();
  devices.console.flush();
}

void runInFrame(const FrameDevices& devices, const std::function<void()>& dialogue) {
  try {
    dialogue();
    // Reached when the dialogue returns; it throws a normal ending, which the handler below takes.
    endProgram();
  } catch (const ProgramEnding& ending) {
    finishRun(ending, devices);
  } catch (const std::bad_alloc&) {
    // Building this report may allocate too; a second std::bad_alloc thrown here leaves
    // runInFrame, since a handler is not covered by its own try.
    finishRun(ProgramEnding{EndingKind::Failure, RunErrorCode::OutOfMemory, kOutOfMemorySite}, devices);
  }
}

}  // namespace torvanel
