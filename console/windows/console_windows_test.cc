// The Windows console as a session of the program sees it: a new window
// size read from the console's own input queue draws the view again at the
// new size; the break key counted once however the console delivers it; a
// window closed, a logoff or a shutdown giving the console back; a console
// without VT sequences refused, and left as it was.
//
// Most of these need a real console: wine gives one when it runs on a
// terminal (tests/wine runs them there, with TORVANEL_WINE_CONSOLE set, and
// then they must not be skipped). Run with no console, they are skipped.
#include "console/windows/console_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/screen_model.h"
#include "console/terminal_presenter.h"

namespace torvanel {
namespace {

Key breakKey() { return actionKey(KeyAction::Break); }

// ---- The break key's two ways in, counted once a press ----

struct PressCase {
  std::string name;
  std::string arrivals;  // H: a call of the handler, K: a Ctrl+Break key event
  int presses;
};

std::ostream& operator<<(std::ostream& out, const PressCase& pressCase) {
  return out << pressCase.name;
}

class BreakPressCount : public ::testing::TestWithParam<PressCase> {};

TEST_P(BreakPressCount, IsTheLargerOfTheTwoCounts) {
  BreakPresses breaks;
  std::uint64_t handlerCalls = 0;
  int presses = 0;
  for (char arrival : GetParam().arrivals) {
    if (arrival == 'H' ? breaks.handlerCalls(++handlerCalls) : breaks.keyEvent()) ++presses;
  }
  EXPECT_EQ(presses, GetParam().presses);
}

const PressCase kPressCases[] = {
    {"HandlerOnly", "H", 1},
    {"KeyEventOnly", "K", 1},
    {"KeyEventThenHandler", "KH", 1},
    {"HandlerThenKeyEvent", "HK", 1},
    {"TwoPressesEachBothWays", "HKKH", 2},
    {"TwoPressesTheHandlerLate", "KKHH", 2},
    {"TwoPressesThroughTheHandler", "HH", 2},
    {"TwoPressesAsKeyEvents", "KK", 2},
};

INSTANTIATE_TEST_SUITE_P(Windows, BreakPressCount, ::testing::ValuesIn(kPressCases),
                         [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

// ---- On a real console ----

// What a test sets the console to before a session takes it: none of it
// what the session sets.
struct ConsoleState {
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  DWORD cursorSize = 0;
  bool cursorVisible = false;
  WORD attributes = 0;
  bool operator==(const ConsoleState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConsoleState& state) {
  return out << "input mode " << std::hex << state.inputMode << ", output mode " << state.outputMode
             << std::dec << ", code pages " << state.inputCodePage << "/" << state.outputCodePage
             << ", cursor " << state.cursorSize << (state.cursorVisible ? " shown" : " hidden")
             << ", attributes " << std::hex << state.attributes;
}

HANDLE standardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE standardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

ConsoleState stateNow() {
  ConsoleState state;
  ::GetConsoleMode(standardInput(), &state.inputMode);
  ::GetConsoleMode(standardOutput(), &state.outputMode);
  state.inputCodePage = ::GetConsoleCP();
  state.outputCodePage = ::GetConsoleOutputCP();
  CONSOLE_CURSOR_INFO cursor{};
  ::GetConsoleCursorInfo(standardOutput(), &cursor);
  state.cursorSize = cursor.dwSize;
  state.cursorVisible = cursor.bVisible != FALSE;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(standardOutput(), &info);
  state.attributes = info.wAttributes;
  return state;
}

void setState(const ConsoleState& state) {
  ::SetConsoleMode(standardInput(), state.inputMode);
  ::SetConsoleMode(standardOutput(), state.outputMode);
  ::SetConsoleCP(state.inputCodePage);
  ::SetConsoleOutputCP(state.outputCodePage);
  const CONSOLE_CURSOR_INFO cursor{state.cursorSize, state.cursorVisible ? TRUE : FALSE};
  ::SetConsoleCursorInfo(standardOutput(), &cursor);
  ::SetConsoleTextAttribute(standardOutput(), state.attributes);
}

// A user's console: line input with echo, wrapping, code page 850, a
// half-height hidden cursor, yellow on blue.
const ConsoleState kUsersConsole{
    .inputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT,
    .outputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT,
    .inputCodePage = 850,
    .outputCodePage = 850,
    .cursorSize = 50,
    .cursorVisible = false,
    .attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE,
};

KEY_EVENT_RECORD keyEvent(WORD virtualKey, WCHAR character, DWORD state, bool down) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = down ? TRUE : FALSE;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtualKey;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

INPUT_RECORD record(const KEY_EVENT_RECORD& event) {
  INPUT_RECORD input{};
  input.EventType = KEY_EVENT;
  input.Event.KeyEvent = event;
  return input;
}

INPUT_RECORD newSizeRecord(SHORT columns, SHORT rows) {
  INPUT_RECORD input{};
  input.EventType = WINDOW_BUFFER_SIZE_EVENT;
  input.Event.WindowBufferSizeEvent.dwSize = COORD{columns, rows};
  return input;
}

// A key pressed and let go, as the console queues it.
std::vector<INPUT_RECORD> press(WORD virtualKey, WCHAR character, DWORD state = 0) {
  return {record(keyEvent(virtualKey, character, state, true)),
          record(keyEvent(virtualKey, character, state, false))};
}

std::vector<INPUT_RECORD> ctrlBreakKeyEvent() {
  return press(VK_CANCEL, 3, LEFT_CTRL_PRESSED | ENHANCED_KEY);
}

// Puts the records into the console's own input queue, where the console
// puts what is typed.
void queue(HANDLE input, const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written));
  ASSERT_EQ(written, records.size());
}

DWORD eventsQueued(HANDLE input) {
  DWORD events = 0;
  ::GetNumberOfConsoleInputEvents(input, &events);
  return events;
}

class OnTheConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isConsoleHandle(STD_INPUT_HANDLE) || !isConsoleHandle(STD_OUTPUT_HANDLE)) {
      if (std::getenv("TORVANEL_WINE_CONSOLE") != nullptr) FAIL() << "no console to test on";
      GTEST_SKIP() << "no console: run on a terminal";
    }
    before_ = stateNow();
    ::FlushConsoleInputBuffer(standardInput());
  }
  void TearDown() override {
    if (!::testing::Test::IsSkipped()) {
      ::FlushConsoleInputBuffer(standardInput());
      setState(before_);
    }
  }

 private:
  ConsoleState before_;
};

// ---- A new window size ----

class ConsoleResize : public OnTheConsole {
 protected:
  void SetUp() override {
    OnTheConsole::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    buffer_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(buffer_, INVALID_HANDLE_VALUE);
    setWindow(25, 80);
    ASSERT_TRUE(::SetConsoleScreenBufferSize(buffer_, COORD{80, 25}));
    writeText(5, 1, "row five");
    writeText(20, 1, "row twenty");
    model_.moveCursor(20, 30);
    model_.showCursor(CursorShape::Underline);
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE) ::CloseHandle(buffer_);
    OnTheConsole::TearDown();
  }

  // The window the user dragged to a new size; the console then queues
  // WINDOW_BUFFER_SIZE_EVENT.
  void setWindow(SHORT rows, SHORT columns) {
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    ASSERT_TRUE(::SetConsoleWindowInfo(buffer_, TRUE, &window));
  }
  void writeText(int row, int column, std::string_view text) {
    for (char c : text) model_.setCell(row, column++, static_cast<std::uint8_t>(c));
  }
  // What a terminal presenter draws for the model, first at 80 x 25 and
  // then anew at `rows` x `columns`: the bytes of the redraw, and the part
  // of the model it shows.
  struct Redraw {
    std::string bytes;
    TerminalView view;
  };
  Redraw redrawAt(int rows, int columns) {
    TerminalPresenter presenter(TerminalTraits{.utf8 = true, .linuxConsole = false});
    ScreenModel copy = model_;
    (void)presenter.compose(copy);
    presenter.resize(rows, columns);
    return {presenter.redraw(), presenter.view()};
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  ScreenModel model_;
  std::string written_;
  ConsoleScreen::Writer capture_ = [this](std::string_view utf8) { written_ += utf8; };
};

// Read in the middle of an entry: the view is drawn again at the window's
// new size before the next key is taken, showing the rows that hold the
// cursor and not the rows above them.
TEST_F(ConsoleResize, ANewWindowSizeDrawsTheViewAgainAtThatSize) {
  ConsoleScreen screen(buffer_, capture_);
  screen.present(model_);
  ASSERT_NE(written_.find("row five"), std::string::npos);
  written_.clear();

  setWindow(10, 40);
  queue(standardInput(), {newSizeRecord(80, 25)});
  queue(standardInput(), press('X', L'x'));
  ASSERT_EQ(eventsQueued(standardInput()), 3u);
  HANDLE breakEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ConsoleKeyboard keyboard(standardInput(), breakEvent, &screen);
  EXPECT_EQ(keyboard.readKey(), characterKey('x'));
  ::CloseHandle(breakEvent);

  const Redraw expected = redrawAt(10, 40);
  EXPECT_EQ(expected.view.top(), 11);
  EXPECT_EQ(expected.view.columns(), 40);
  EXPECT_EQ(written_, expected.bytes);
  EXPECT_NE(written_.find("row twenty"), std::string::npos);
  EXPECT_EQ(written_.find("row five"), std::string::npos);
}

// Keys typed ahead are thrown away at the key prompt; a new window size
// among them still draws the view.
TEST_F(ConsoleResize, DiscardingTypedKeysKeepsANewWindowSize) {
  ConsoleScreen screen(buffer_, capture_);
  screen.present(model_);
  written_.clear();

  setWindow(12, 80);
  queue(standardInput(), press('Y', L'y'));
  queue(standardInput(), {newSizeRecord(80, 25)});
  queue(standardInput(), press('Z', L'z'));
  HANDLE breakEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ConsoleKeyboard keyboard(standardInput(), breakEvent, &screen);
  keyboard.discardTypedAhead();
  EXPECT_FALSE(keyboard.keyWaiting());
  ::CloseHandle(breakEvent);
  EXPECT_EQ(written_, redrawAt(12, 80).bytes);
}

// ---- The break key, and the session's ends ----

// One Ctrl+Break: its first arrival ends the entry, then the entry and the
// frame's key prompt discard the keys typed ahead; where its second arrival
// comes (before the discard or after), it must not answer the prompt: the
// next key does.
enum class Arrival : std::uint8_t { Handler, KeyEvent };
struct BreakCase {
  std::string name;
  Arrival first;
  std::vector<Arrival> beforeDiscard;
  std::vector<Arrival> afterDiscard;
  std::vector<Key> promptKeys;  // the keys the prompt then reads
};

std::ostream& operator<<(std::ostream& out, const BreakCase& breakCase) { return out << breakCase.name; }

class ConsoleBreak : public OnTheConsole, public ::testing::WithParamInterface<BreakCase> {};

void arrive(Arrival arrival) {
  if (arrival == Arrival::Handler) {
    EXPECT_TRUE(onConsoleControl(CTRL_BREAK_EVENT));
  } else {
    queue(standardInput(), ctrlBreakKeyEvent());
  }
}

TEST_P(ConsoleBreak, OnePressIsOneBreak) {
  ConsoleSession session;
  ASSERT_EQ(session.begin(true, true), ConsoleSession::Outcome::Ready);
  KeyInput& keys = *session.keyboard();
  arrive(GetParam().first);
  for (Arrival arrival : GetParam().beforeDiscard) arrive(arrival);
  EXPECT_EQ(keys.readKey(), breakKey());
  keys.discardTypedAhead();
  for (Arrival arrival : GetParam().afterDiscard) arrive(arrival);
  queue(standardInput(), press('X', L'x'));
  for (const Key& key : GetParam().promptKeys) EXPECT_EQ(keys.readKey(), key);
  session.end();
}

using enum Arrival;
const BreakCase kBreakCases[] = {
    {"HandlerOnly", Handler, {}, {}, {characterKey('x')}},
    {"KeyEventOnly", KeyEvent, {}, {}, {characterKey('x')}},
    {"KeyEventThenHandler", KeyEvent, {Handler}, {}, {characterKey('x')}},
    {"HandlerThenKeyEvent", Handler, {KeyEvent}, {}, {characterKey('x')}},
    {"HandlerLateAfterTheDiscard", KeyEvent, {}, {Handler}, {characterKey('x')}},
    {"KeyEventLateAfterTheDiscard", Handler, {}, {KeyEvent}, {characterKey('x')}},
    // A second press at the prompt is a key of its own, both ways at once.
    {"ASecondPressAnswers", Handler, {KeyEvent}, {KeyEvent, Handler}, {breakKey(), characterKey('x')}},
};

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleBreak, ::testing::ValuesIn(kBreakCases),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// The handler a session registers is the one the console calls: Ctrl+C
// sent to the console's processes reaches the keyboard as the break key.
// (Wine sends no Ctrl+Break this way; the table above covers it.)
TEST_F(OnTheConsole, TheConsoleCallsTheRegisteredHandler) {
  ConsoleSession session;
  ASSERT_EQ(session.begin(true, true), ConsoleSession::Outcome::Ready);
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  // The console calls the handler on a thread of its own.
  const ULONGLONG deadline = ::GetTickCount64() + 20000;
  bool waiting = false;
  while (!(waiting = session.keyboard()->keyWaiting()) && ::GetTickCount64() < deadline) ::Sleep(10);
  ASSERT_TRUE(waiting) << "the handler was not called";
  EXPECT_EQ(session.keyboard()->readKey(), breakKey());
  session.end();
}

// A window closed, a logoff or a shutdown: the control handler gives the
// console back (modes, code pages, cursor, colours as they were) and
// leaves the process to the system's own handler, which ends it; Ctrl+C
// and Ctrl+Break from the handler are the break key and change nothing.
struct ControlCase {
  std::string name;
  DWORD event;
  bool endsTheProgram;
};

std::ostream& operator<<(std::ostream& out, const ControlCase& controlCase) {
  return out << controlCase.name;
}

class ConsoleControl : public OnTheConsole, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ConsoleControl, GivesTheConsoleBackWhenTheProgramEnds) {
  setState(kUsersConsole);
  ASSERT_EQ(stateNow(), kUsersConsole) << "the console did not take the user's settings";
  ConsoleSession session;
  ASSERT_EQ(session.begin(true, true), ConsoleSession::Outcome::Ready);
  ScreenModel model;
  model.setCell(1, 1, 'A');
  model.showCursor(CursorShape::Block);
  session.presenter()->present(model);
  const ConsoleState running = stateNow();
  EXPECT_NE(running, kUsersConsole);

  EXPECT_EQ(onConsoleControl(GetParam().event) == FALSE, GetParam().endsTheProgram);
  EXPECT_EQ(stateNow(), GetParam().endsTheProgram ? kUsersConsole : running);
  if (!GetParam().endsTheProgram) {
    EXPECT_EQ(session.keyboard()->readKey(), breakKey());
  }
  session.end();
  EXPECT_EQ(stateNow(), kUsersConsole);
}

const ControlCase kControlCases[] = {
    {"WindowClosed", CTRL_CLOSE_EVENT, true},
    {"Logoff", CTRL_LOGOFF_EVENT, true},
    {"Shutdown", CTRL_SHUTDOWN_EVENT, true},
    {"CtrlBreak", CTRL_BREAK_EVENT, false},
    {"CtrlC", CTRL_C_EVENT, false},
};

INSTANTIATE_TEST_SUITE_P(Windows, ConsoleControl, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

// ---- A console older than Windows 10 version 1809 ----

// What such a console answers when asked for VT sequences.
BOOL WINAPI refuseVirtualTerminal(HANDLE handle, DWORD mode) {
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ::SetConsoleMode(handle, mode);
}

struct SidesCase {
  std::string name;
  bool consoleIn;
  bool consoleOut;
};

std::ostream& operator<<(std::ostream& out, const SidesCase& sides) { return out << sides.name; }

class OlderConsole : public OnTheConsole, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(OlderConsole, IsRefusedAndLeftAsItWas) {
  setState(kUsersConsole);
  ConsoleSession session(refuseVirtualTerminal);
  EXPECT_EQ(session.begin(GetParam().consoleIn, GetParam().consoleOut), ConsoleSession::Outcome::OldConsole);
  EXPECT_EQ(stateNow(), kUsersConsole);
  EXPECT_EQ(session.presenter(), nullptr);
  EXPECT_EQ(session.keyboard(), nullptr);
  // Nothing of the session is left behind: the window closed now ends the
  // program with the console untouched.
  EXPECT_FALSE(onConsoleControl(CTRL_CLOSE_EVENT));
  EXPECT_EQ(stateNow(), kUsersConsole);
}

const SidesCase kSidesCases[] = {
    {"BothSides", true, true},
    {"ScreenOnly", false, true},
    {"KeysOnly", true, false},
};

INSTANTIATE_TEST_SUITE_P(Windows, OlderConsole, ::testing::ValuesIn(kSidesCases),
                         [](const ::testing::TestParamInfo<SidesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace torvanel
