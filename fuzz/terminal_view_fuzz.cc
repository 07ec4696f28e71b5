// Any keys at a run of prompts, on a terminal of any size that is resized
// between any two keys: after every burst of output and after every resize,
// the terminal (libvterm, fed the presenter's bytes) shows exactly the part
// of the 80 x 25 screen that its view holds, with the cursor in its place,
// and the view holds the cursor.
//
// Input: byte 0 the prompt's length (0 to 99), bytes 1 and 2 the terminal's
// first size (1 to 60 rows, 1 to 200 columns); then keys: 0xFF a pause (no
// key waiting), 0xFD and two bytes a resize to that size while the program
// waits for a key, 0xFC and two bytes one while it prints (taken at the next
// burst of output), 0xFE and a byte
// that character, 0xE0 onwards an editing key, any other byte the key it
// stands for in an answer file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_entry.h"
#include "common/run_error.h"
#include "console/terminal_presenter.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_keys.h"
#include "tests/pty_session.h"
#include "tests/terminal_image.h"

namespace torvanel {
namespace {

constexpr std::uint8_t kPause = 0xFF;
constexpr std::uint8_t kResize = 0xFD;
constexpr std::uint8_t kResizeWhilePrinting = 0xFC;
constexpr int kPromptLengths = 100;
constexpr int kMostRows = 60;
constexpr int kMostColumns = 200;

int rowsOf(std::uint8_t byte) { return byte % kMostRows + 1; }
int columnsOf(std::uint8_t byte) { return byte % kMostColumns + 1; }

// The terminal: the presenter's bytes fed to libvterm, the promise checked
// after each.
class CheckedTerminal final : public ScreenPresenter {
 public:
  CheckedTerminal(int rows, int columns, std::string_view input)
      : presenter_(TerminalTraits{}, rows, columns), screen_(rows, columns), input_(input) {}

  void present(ScreenModel& model) override {
    screen_.feed(presenter_.compose(model));
    check(model, "after a burst of output");
  }

  // As the program meets a resize: the terminal garbles what it showed,
  // the presenter takes the size and, when the program waits for a key,
  // draws the whole view again at once (else at the next burst of output).
  void resize(int rows, int columns, const ScreenModel& model, bool waiting) {
    screen_.resize(rows, columns);
    screen_.feed("\x1b[r\x1b[2J\x1b[1;1Hgarbled\x1b[1;31m");
    presenter_.resize(rows, columns);
    if (!waiting) return;
    screen_.feed(presenter_.redraw());
    check(model, "after a resize");
  }

 private:
  void check(const ScreenModel& model, const char* when) {
    const TerminalView& view = presenter_.view();
    const std::string mismatch =
        testing::viewMismatch(screen_, model, view.top(), view.left());
    if (!mismatch.empty()) {
      std::fprintf(stderr, "%s, %dx%d terminal, view at %d,%d:\n%s", when, view.terminalRows(),
                   view.terminalColumns(), view.top(), view.left(), mismatch.c_str());
      fuzzing::fail("the terminal shows the screen's view", input_);
    }
  }

  TerminalPresenter presenter_;
  VtermScreen screen_;
  std::string_view input_;
};

// The keys of the input, with the resizes between them.
class FuzzKeys final : public KeyInput {
 public:
  FuzzKeys(std::string_view bytes, CheckedTerminal& terminal, const Console& console)
      : bytes_(bytes), terminal_(terminal), console_(console) {}

  std::optional<Key> readKey() override {
    while (next_ < bytes_.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes_[next_++]);
      if (byte == kPause) continue;
      if (byte == kResize || byte == kResizeWhilePrinting) {
        if (next_ + 2 > bytes_.size()) return std::nullopt;
        const auto rows = static_cast<std::uint8_t>(bytes_[next_]);
        const auto columns = static_cast<std::uint8_t>(bytes_[next_ + 1]);
        next_ += 2;
        terminal_.resize(rowsOf(rows), columnsOf(columns), console_.screen(), byte == kResize);
        continue;
      }
      const auto [key, taken] = fuzzing::keyAt(bytes_.substr(next_ - 1));
      next_ += taken - 1;
      return key;
    }
    return std::nullopt;
  }
  bool keyWaiting() override {
    if (next_ >= bytes_.size()) return false;
    const auto byte = static_cast<std::uint8_t>(bytes_[next_]);
    return byte != kPause && byte != kResize && byte != kResizeWhilePrinting;
  }
  void discardTypedAhead() override {
    while (keyWaiting()) readKey();
  }
  void waitForAnyKey() override { readKey(); }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  CheckedTerminal& terminal_;
  const Console& console_;
};

}  // namespace
}  // namespace torvanel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torvanel;
  if (size < 3) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string prompt(static_cast<std::size_t>(data[0] % kPromptLengths), 'P');
  CheckedTerminal terminal(rowsOf(data[1]), columnsOf(data[2]), input);
  Console console(ConsoleDevices::screen(terminal));
  FuzzKeys keys(input.substr(3), terminal, console);
  std::string edited;
  try {
    console.clearScreen();
    for (;;) {
      // A prompt, its entry, and the entry printed back as the dialogue
      // echoes a line, so that the window scrolls.
      const std::string_view line = editLine(console, keys, prompt, edited);
      console.printText(line, ItemSeparator::EndLine);
    }
  } catch (const ProgramEnding&) {
    console.writeReport("\r\nInput past end of file in module TORVANEL at address 1B07:06A4\r\n");
    console.hideCursor();
    console.flush();
  }
  return 0;
}
