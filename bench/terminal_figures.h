// The bytes the program sends to a terminal while a person types one screen
// answer: the terminal presenter composes each screen change, and its bytes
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
#include "console/run_error.h"
#include "console/terminal_presenter.h"
#include "dialogue/dialogue_driver.h"
#include "dialogue/screen_answer.h"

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
  // How many Enter keys have been read.
  std::size_t entersRead() const {
    std::size_t enters = 0;
    for (std::size_t i = 0; i < next_; ++i) enters += keys_[i].action == KeyAction::Enter ? 1 : 0;
    return enters;
  }
  void forget() { last_.reset(); }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  std::optional<Key> last_;
};

struct TerminalFigures {
  std::size_t typedCharacterMaxBytes = 0;  // the most one typed character cost
  std::size_t typedCharacters = 0;
  std::size_t answerTypedBytes = 0;        // every present of the answer, as typed
  std::size_t answerScreenBytes = 0;       // the finished answer screen drawn from nothing
  // The worked example typed key by key, from the Enter after the answer 2
  // on the instruction screen to the "Press ENTER" wait.
  std::size_t workedExampleBytes = 0;
};

// Counts the bytes of every present, and those that follow a typed character.
class CountingPresenter : public ScreenPresenter {
 public:
  CountingPresenter(TypedKeys& keys, TerminalFigures& figures)
      : presenter_(TerminalTraits{}), keys_(keys), figures_(figures) {}
  void present(ScreenModel& screen) override {
    const std::size_t bytes = presenter_.compose(screen).size();
    figures_.answerTypedBytes += bytes;
    if (keys_.entersRead() >= 1) figures_.workedExampleBytes += bytes;
    if (const std::optional<Key> key = keys_.last(); key && key->action == KeyAction::Character) {
      figures_.typedCharacterMaxBytes = std::max(figures_.typedCharacterMaxBytes, bytes);
      ++figures_.typedCharacters;
    }
    keys_.forget();
  }
  TerminalPresenter& presenter() { return presenter_; }

 private:
  TerminalPresenter presenter_;
  TypedKeys& keys_;
  TerminalFigures& figures_;
};

// The whole program on an 80 x 25 terminal: the instruction screen, the
// answer 2, the worked example's running line and variant, up to the wait at
// "Press ENTER" (where the keys run out and the run ends).
inline std::size_t workedExampleBytes() {
  TerminalFigures figures;
  TypedKeys keys("2\n" + screenAnswerLines(kRunningLines[0]).substr(0, screenAnswerLines(kRunningLines[0]).size() - 1));
  CountingPresenter counting(keys, figures);
  Console console(nullptr, &counting);
  AbsentPrinterDevice device;
  PrinterChannel printer(device, "");
  Dialogue dialogue{console, keys, printer, {}};
  try {
    runProgram(dialogue);
  } catch (const ProgramEnding&) {
  }
  return figures.workedExampleBytes;
}

// One screen answer typed on an 80 x 25 terminal: the running line, the
// variant and the pause. Every entry is typed at the end of its line.
inline TerminalFigures terminalFigures() {
  TerminalFigures figures;
  TypedKeys keys(screenAnswerLines(kRunningLines[0]));
  CountingPresenter counting(keys, figures);
  Console console(nullptr, &counting);
  AbsentPrinterDevice device;
  PrinterChannel printer(device, "");
  Dialogue dialogue{console, keys, printer, {}};
  console.clearScreen();
  console.flush();
  screenAnswer(dialogue);
  console.flush();
  TerminalPresenter fromNothing(TerminalTraits{});
  figures.answerScreenBytes = fromNothing.compose(console.screen()).size();
  figures.workedExampleBytes = workedExampleBytes();
  return figures;
}

}  // namespace torvanel::bench
