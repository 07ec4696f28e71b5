#include "console/program_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace torvanel {
namespace {

using testing::ScriptedKeys;
using testing::StringSink;

TEST(ProgramFrame, FailureReportForm) {
  EXPECT_EQ(failureReport(RunErrorCode::DivisionByZero, FailureSite{0x1F3A, 0x00C4}),
            "\r\nDivision by zero in module TORVANEL at address 1F3A:00C4\r\n");
  EXPECT_EQ(failureReport(RunErrorCode{99}, FailureSite{0xABCD, 0x0001}),
            "\r\nUnprintable error in module TORVANEL at address ABCD:0001\r\n");
}

TEST(ProgramFrame, EveryCodeHasItsMessage) {
  struct Case {
    RunErrorCode code;
    const char* message;
  };
  const Case cases[] = {
      {RunErrorCode{5}, "Illegal function call"}, {RunErrorCode{6}, "Overflow"},
      {RunErrorCode{11}, "Division by zero"},     {RunErrorCode{24}, "Device timeout"},
      {RunErrorCode{25}, "Device fault"},         {RunErrorCode{27}, "Out of paper"},
      {RunErrorCode{57}, "Device I/O error"},     {RunErrorCode{62}, "Input past end of file"},
      {RunErrorCode{68}, "Device unavailable"},   {RunErrorCode{70}, "Permission denied"},
      {RunErrorCode{7}, "Out of memory"},         {RunErrorCode{0}, "Unprintable error"},
      {RunErrorCode{8}, "Unprintable error"},
  };
  for (const Case& c : cases) EXPECT_EQ(runErrorMessage(c.code), c.message);
}

// The pause before the key prompt, kept instead of waited: how long it was
// asked to be, and what had been written and discarded when it was asked.
struct RecordedPause final : FramePause {
  const StringSink& sink;
  const ScriptedKeys& keys;
  struct Wait {
    std::chrono::milliseconds length;
    std::string writtenBefore;
    int discardsBefore;
  };
  std::vector<Wait> waits;

  RecordedPause(const StringSink& s, const ScriptedKeys& k) : sink(s), keys(k) {}
  void wait(std::chrono::milliseconds length) override {
    waits.push_back({length, sink.bytes(), keys.discards()});
  }
};

// Each ending on a redirected stream: what is written, and the printer closed.
struct FrameOnStream : ::testing::Test {
  StringSink sink;
  Console console{ConsoleDevices::stream(sink)};
  ScriptedKeys keys;
  FakePrinterDevice device;
  PrinterChannel printer{device, "/dev/lp0"};
  RecordedPause pause{sink, keys};

  std::string finish(const std::function<void()>& body, bool keyPrompt = false) {
    const FrameDevices frame{console, printer, keys, pause, keyPrompt};
    runInFrame(frame, body);
    return sink.bytes();
  }
  void openPrinter() {
    printer.printText("AB", ItemSeparator::Semicolon);
  }
};

TEST_F(FrameOnStream, NormalEndWritesNothingMoreAndClosesThePrinter) {
  openPrinter();
  EXPECT_EQ(finish([] { endProgram(); }), "");
  EXPECT_FALSE(device.isOpen());
  EXPECT_EQ(device.allBytes(), "AB");
  EXPECT_EQ(keys.keyPrompts(), 0);
}

TEST_F(FrameOnStream, FailureReportGoesToTheStreamNeverToThePrinter) {
  openPrinter();
  const std::string out = finish([] { raiseRunError(RunErrorCode::OutOfPaper, FailureSite{1, 2}); });
  EXPECT_EQ(out, "\r\nOut of paper in module TORVANEL at address 0001:0002\r\n");
  EXPECT_EQ(device.allBytes(), "AB");
  EXPECT_FALSE(device.isOpen());
}

// Memory that runs out in the middle of a printed line: the numbered report
// of the frame's own failure point, the printer closed with what it took.
TEST_F(FrameOnStream, MemoryRunningOutIsTheNumberedOutOfMemoryFailure) {
  openPrinter();
  const std::string out = finish([] { throw std::bad_alloc(); });
  EXPECT_EQ(out, "\r\nOut of memory in module TORVANEL at address 1A00:0170\r\n");
  EXPECT_EQ(device.allBytes(), "AB");
  EXPECT_FALSE(device.isOpen());
}

TEST_F(FrameOnStream, BreakWritesBreakAtTheCursor) {
  console.writeCharacters("Distance   ? ");
  EXPECT_EQ(finish([] { breakProgram(); }), "Distance   ? *Break*");
}

TEST_F(FrameOnStream, DialogueThatReturnsEndsNormally) {
  EXPECT_EQ(finish([] {}), "");
}

TEST_F(FrameOnStream, KeyPromptWaitsForOneKeyAfterDiscardingTypedAhead) {
  keys.type("xyz").pause().type("k");
  const std::string out =
      finish([] { raiseRunError(RunErrorCode::DivisionByZero, FailureSite{0, 0}); }, true);
  EXPECT_EQ(out.substr(out.size() - 37), "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_EQ(keys.discards(), 1);
  EXPECT_EQ(keys.keyPrompts(), 1);
  EXPECT_TRUE(keys.finished());  // "xyz" thrown away, "k" answered the prompt
}

// The prompt is on the screen when the pause starts, and the typed-ahead
// keys are thrown away only after it: keys struck while the report appeared
// are the ones dropped.
TEST_F(FrameOnStream, KeyPromptPausesAQuarterSecondAfterThePromptBeforeTheDiscard) {
  for (const bool failure : {true, false}) {
    SCOPED_TRACE(failure ? "failure" : "break");
    pause.waits.clear();
    keys.type("k");
    const int discardsBefore = keys.discards();
    finish(failure ? std::function<void()>([] { raiseRunError(RunErrorCode::Overflow, FailureSite{0, 0}); })
                   : std::function<void()>([] { breakProgram(); }),
           true);
    ASSERT_EQ(pause.waits.size(), 1U);
    EXPECT_EQ(pause.waits[0].length, std::chrono::milliseconds(250));
    EXPECT_TRUE(pause.waits[0].writtenBefore.ends_with("\r\nHit any key to return to system"))
        << pause.waits[0].writtenBefore;
    EXPECT_EQ(pause.waits[0].discardsBefore, discardsBefore);
    EXPECT_EQ(keys.discards(), discardsBefore + 1);
  }
}

TEST_F(FrameOnStream, NoKeyPromptNoPause) {
  finish([] { raiseRunError(RunErrorCode::Overflow, FailureSite{0, 0}); });
  finish([] { breakProgram(); });
  finish([] { endProgram(); });
  EXPECT_TRUE(pause.waits.empty());
}

}  // namespace
}  // namespace torvanel
