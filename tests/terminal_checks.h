// Checks on a program's terminal that the end-to-end tests share: whole rows,
// a screen dump for failure messages, waits on a condition of the screen, and
// a scan of the bytes a program wrote for characters drawn under a visible
// cursor.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <termios.h>

#include "tests/printed_example.h"
#include "tests/pty_session.h"

namespace torvanel::testing {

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

}  // namespace torvanel::testing
