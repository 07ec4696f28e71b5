// The bytes the program sends to a terminal while a person types the worked
// example: the terminal presenter composes each screen change, and its bytes
// are counted instead of written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/answer_file.h"
#include "bench/bench_support.h"
#include "console/console.h"
#include "console/key.h"
#include "console/printer_channel.h"
#include "console/program_frame.h"
#include "console/terminal_presenter.h"
#include "dialogue/dialogue_driver.h"

namespace torvanel::bench {

// Keys typed one at a time, as a person types: none is waiting when the
// program looks, so the screen is brought up to date after every key.
class TypedKeys : public KeyInput {
 public:
  explicit TypedKeys(const std::string& lines) {
    for (char c : lines) keys_.push_back(c == '\n' ? actionKey(KeyAction::Enter) : keyForByte(static_cast<unsigned char>(c)));
  }
  std::optional<Key> readKey() override {
    if (next_ == keys_.size()) return std::nullopt;
    last_ = keys_[next_++];
    return last_;
  }
  bool keyWaiting() override { return false; }
  void discardTypedAhead() override {}
  void waitForAnyKey() override { readKey(); }
  // The key read last, until `forget`.
  std::optional<Key> last() const { return last_; }
  void forget() { last_.reset(); }
  std::size_t keysRead() const { return next_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  std::optional<Key> last_;
};

struct TerminalFigures {
  std::size_t typedCharacterMaxBytes = 0;  // the most one typed character cost
  std::size_t typedCharacters = 0;
  std::size_t workedExampleBytes = 0;      // from the Enter after 2 to the pause
  std::size_t answerScreenBytes = 0;       // the screen at the pause drawn from nothing
  bool reachedPause = false;
};

// The worked example as typed: 2 at the printed-answer question, the running
// line, the variant, Enter at the pause and 2 at the start-over question.
// Every entry is typed at the end of its line.
inline const std::string kWorkedExampleKeys = "2\n" + screenAnswerLines(kRunningLines[0]) + "2\n";
// Keys read before the worked example's own updates begin (the "2" and its
// Enter), and when the program waits at the pause (all but the pause's
// Enter and the last answer).
inline constexpr std::size_t kKeysBeforeAnswer = 2;
inline const std::size_t kKeysAtPause = kWorkedExampleKeys.size() - 3;

// Counts the bytes of every present, and those that follow a typed character.
class CountingPresenter : public ScreenPresenter {
 public:
  CountingPresenter(TypedKeys& keys, TerminalFigures& figures)
      : presenter_(TerminalTraits{}), keys_(keys), figures_(figures) {}
  void present(ScreenModel& screen) override {
    const std::size_t bytes = presenter_.compose(screen).size();
    const std::size_t read = keys_.keysRead();
    if (read >= kKeysBeforeAnswer && read <= kKeysAtPause) figures_.workedExampleBytes += bytes;
    if (read == kKeysAtPause && !figures_.reachedPause) {
      figures_.reachedPause = true;
      TerminalPresenter fresh(TerminalTraits{});
      figures_.answerScreenBytes = fresh.compose(screen).size();
    }
    if (const std::optional<Key> key = keys_.last(); key && key->action == KeyAction::Character) {
      figures_.typedCharacterMaxBytes = std::max(figures_.typedCharacterMaxBytes, bytes);
      ++figures_.typedCharacters;
    }
    keys_.forget();
  }

 private:
  TerminalPresenter presenter_;
  TypedKeys& keys_;
  TerminalFigures& figures_;
};

// One whole run of the worked example on an 80 x 25 terminal, in process.
inline TerminalFigures terminalFigures() {
  TerminalFigures figures;
  TypedKeys keys(kWorkedExampleKeys);
  CountingPresenter counting(keys, figures);
  Console console(ConsoleDevices::screen(counting));
  AbsentPrinterDevice device;
  PrinterChannel printer(device, "");
  Dialogue dialogue{console, keys, printer, {}};
  SleepingPause pause;  // never waited on: no key prompt
  runInFrame(FrameDevices{console, printer, keys, pause, false}, [&dialogue] { runProgram(dialogue); });
  return figures;
}

}  // namespace torvanel::bench
