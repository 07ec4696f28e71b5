// Checks on a program's terminal that the end-to-end tests share: whole rows,
// a screen dump for failure messages, waits on a condition of the screen, the
// prompts and the worked example typed at them, and a scan of the bytes a
// program wrote for characters drawn under a visible cursor.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <termios.h>

#include "tests/printed_example.h"
#include "tests/pty_session.h"
#include "tests/transcript.h"

namespace torvanel::testing {

// Long enough for a run under the sanitizers on a busy machine; a passing
// test waits only as long as the program takes.
inline constexpr std::chrono::milliseconds kProgramWait = std::chrono::seconds(10);

// The prompts the program waits at: the instruction screen's question (on
// row 23), the closing screen's, and the key prompt after a failure or a
// break.
inline const std::string kInstructionPrompt = std::string(kInstructionQuestion) + "? ";
inline constexpr std::string_view kStartOverPrompt = "Start over? 2=no...3=Yes ENTER ? ";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

// An answer typed at its prompt, which stands on `row`.
struct TypedEntry {
  int row;
  std::string_view prompt;
  std::string_view keys;
};

// The worked example as a screen answer typed at a terminal: 2 at the
// question, each figure at its prompt, Enter at the pause ("Start over?"
// comes next).
inline constexpr TypedEntry kExampleTyped[] = {
    {23, "2=NO..3=YES..ENTER? ", "2\r"}, {1, "Distance   ? ", "6\r"},
    {3, "A-TIME   ? ", "45.4\r"},        {5, "B-TIME   ? ", "111.2\r"},
    {7, "LB1   ? ", "2\r"},              {9, "LB2   ? ", "1.5\r"},
    {15, "VARIANT  ? ", "17\r"},         {21, "Press ENTER to continue ? ", "\r"},
};

// Waits for the entry's prompt on its row, then types its keys.
::testing::AssertionResult typeAtPrompt(PtySession& session, const TypedEntry& entry,
                                        std::chrono::milliseconds timeout = kProgramWait);

// Keeps pressing a key until the program ends: the key prompt throws away
// what is typed during its short pause, and the first key after it ends the
// run. The wait status, or nullopt when the program did not end in time.
std::optional<int> pressKeysUntilExit(PtySession& session,
                                      std::chrono::milliseconds timeout = kProgramWait);

// The program ended of itself, with exit status 0.
void expectExitStatusZero(const std::optional<int>& status);

// `text` with blanks up to `width` columns: a whole screen row.
std::string padded(std::string_view text, int width = 80);

// Every row of the session's screen, numbered, and the cursor.
std::string screenDump(const PtySession& session);

// Reads the program's output until `condition` holds or `timeout` is up.
::testing::AssertionResult waitUntil(PtySession& session, const std::function<bool()>& condition,
                                     std::chrono::milliseconds timeout, std::string_view what);

// Where in `output` a character is drawn while the terminal's cursor is
// shown (it starts shown, CSI ? 25 l hides it, CSI ? 25 h shows it) and has
// been moved since it was shown; npos if never. Characters written right
// where the shown cursor stands, which carry it along as typing does, are
// not counted. Control sequences and control bytes draw nothing.
std::size_t firstCharacterDrawnUnderVisibleCursor(std::string_view output);

// A shell line that first gives the terminal settings of its own (Ctrl+X as
// the interrupt key, control characters echoed as they are), so that
// settings given back are told from a reset to the defaults, then says
// "ready" and waits for a line, so that the settings can be read before
// `run` starts the program.
std::string withOwnTerminalSettings(std::string_view run);

// The terminal settings after a run are those before it.
void expectSameSettings(const termios& before, const termios& after);

// Whether two settings have the same modes and control characters.
bool sameSettings(const termios& a, const termios& b);

// The settings a new pseudo-terminal starts with: those a program started
// on one finds.
termios freshTerminalSettings();

}  // namespace torvanel::testing
