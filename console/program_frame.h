// The frame around a run: whatever way the dialogue ends, the frame writes the
// report that ending calls for, closes the printer, shows the key prompt when
// both the keyboard and the screen are the terminal, and hands back. The
// caller then restores the terminal and exits with status 0.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/devices.h"
#include "console/printer_channel.h"
#include "common/run_error.h"

namespace torvanel {

inline constexpr std::string_view kModuleName = "TORVANEL";

// The short wait before the key prompt throws typed-ahead keys away. A
// device of its own, so that a browser build can wait without blocking its
// page and a test need not wait at all.
class FramePause {
 public:
  virtual ~FramePause() = default;
  virtual void wait(std::chrono::milliseconds length) = 0;
};

// Waits by sleeping the thread, as a console program may.
class SleepingPause final : public FramePause {
 public:
  void wait(std::chrono::milliseconds length) override;
};

// The pause the key prompt waits before it throws typed-ahead keys away.
inline constexpr std::chrono::milliseconds kKeyPromptPause{250};

struct FrameDevices {
  Console& console;
  PrinterChannel& printer;
  KeyInput& keys;
  FramePause& pause;
  bool keyPrompt;  // standard input and output are both the terminal
};

// "\r\nDivision by zero in module TORVANEL at address 1F3A:00C4\r\n"
std::string failureReport(RunErrorCode code, FailureSite site);

// Runs `dialogue` until it ends (it returns only by throwing ProgramEnding)
// and carries out that ending.
void runInFrame(const FrameDevices& devices, const std::function<void()>& dialogue);

// The ending itself: report, printer closed, key prompt.
void finishRun(const ProgramEnding& ending, const FrameDevices& devices);

}  // namespace torvanel
