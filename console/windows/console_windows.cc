#include "console/windows/console_windows.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

namespace torvanel {

namespace {

// The session that the control handler gives back. The handler runs on a
// thread of its own, so each write to the console and the giving back take
// the same lock; a console that has stopped taking output must not keep the
// handler (and so the program's end) waiting for ever.
std::atomic<ConsoleSession*> activeSession{nullptr};
std::timed_mutex consoleLock;
constexpr auto kLockWait = std::chrono::milliseconds(500);
// Set once the console is given back: nothing is drawn on it after that.
std::atomic<bool> consoleGivenBack{false};
std::atomic<HANDLE> breakSignal{nullptr};
std::atomic<bool> keyboardActive{false};
// The break key's calls of the handler, counted for the whole process: a
// keyboard counts from where it began.
std::atomic<std::uint64_t> handlerBreaks{0};
std::atomic<bool> handlerRegistered{false};

// UTF-8 (the presenter's glyphs) to the console's UTF-16: one WriteConsoleW
// then shows every code page 437 glyph whatever the console's code page.
std::wstring wideText(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  }
  return wide;
}

void writeConsole(HANDLE output, std::string_view utf8) {
  const std::wstring wide = wideText(utf8);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!::WriteConsoleW(output, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

// Every presenter on the console draws as a UTF-8 terminal: the glyphs are
// turned into UTF-16 on the way out.
constexpr TerminalTraits kConsoleTraits{.utf8 = true, .linuxConsole = false};

// The console's input: key events and window size changes only; no line
// editing, echo or Ctrl+C processing by the console (Ctrl+C arrives as a
// key). Quick edit and insert keep the user's choice.
DWORD inputModeFor(DWORD saved) {
  return ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
         (saved & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE));
}

// The console's output: VT sequences read, and an LF only a line feed (the
// presenter sends CR where it means one).
DWORD outputModeFor(DWORD saved) {
  return saved | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
         DISABLE_NEWLINE_AUTO_RETURN;
}

}  // namespace

BOOL WINAPI onConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // The break key, read where the keyboard waits. Without a keyboard the
      // keys struck on the console reach nobody, as on a terminal in raw
      // mode. The count comes before the event: the keyboard clears the
      // event before it reads the count, so no call is missed.
      if (keyboardActive.load()) {
        handlerBreaks.fetch_add(1);
        ::SetEvent(breakSignal.load());
      }
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The window is closing or the user leaves: the console is given
      // back, and the system's own handler then ends the program.
      if (ConsoleSession* session = activeSession.load()) session->end();
      return FALSE;
    default:
      return FALSE;
  }
}

bool isConsoleHandle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

// ---- ConsoleScreen ----

ConsoleScreen::ConsoleScreen(HANDLE output, Writer writer)
    : output_(output), writer_(std::move(writer)), presenter_(kConsoleTraits) {
  readSize();
}

// The view is the console's window, not its buffer: VT sequences address
// the window's rows and columns.
void ConsoleScreen::readSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info)) {
    presenter_.resize(0, 0);
    return;
  }
  presenter_.resize(info.srWindow.Bottom - info.srWindow.Top + 1,
                    info.srWindow.Right - info.srWindow.Left + 1);
}

void ConsoleScreen::present(ScreenModel& screen) { write(presenter_.compose(screen)); }

void ConsoleScreen::redrawForNewSize() {
  readSize();
  write(presenter_.redraw());
}

void ConsoleScreen::write(std::string_view utf8) {
  if (utf8.empty()) return;
  std::unique_lock lock(consoleLock, kLockWait);
  if (!lock.owns_lock() || consoleGivenBack.load()) return;
  if (writer_) {
    writer_(utf8);
  } else {
    writeConsole(output_, utf8);
  }
}

// ---- ConsoleKeyboard ----

ConsoleKeyboard::ConsoleKeyboard(HANDLE input, HANDLE breakEvent, ConsoleScreen* screen)
    : input_(input), breakEvent_(breakEvent), screen_(screen), handlerBreaksBefore_(handlerBreaks.load()) {}

std::optional<Key> ConsoleKeyboard::readKey() {
  for (;;) {
    if (auto key = decoder_.takeKey()) return key;
    if (ended_) return std::nullopt;
    const HANDLE waitOn[] = {breakEvent_, input_};
    const DWORD woken = ::WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) {
      takeHandlerBreaks(true);
    } else if (woken == WAIT_OBJECT_0 + 1) {
      readEvents(true);
    } else {
      ended_ = true;
    }
  }
}

// The break key as the decoder knows it from a terminal: Ctrl+C.
void ConsoleKeyboard::feedBreak() {
  decoder_.feed("\x03");
  decoder_.timeout();
}

void ConsoleKeyboard::takeHandlerBreaks(bool keep) {
  ::ResetEvent(breakEvent_);
  if (breakPresses_.handlerCalls(handlerBreaks.load() - handlerBreaksBefore_) && keep) feedBreak();
}

// Takes every event the queue holds. A key event becomes keys; a new
// window size draws the view again at once, even in the middle of an entry.
void ConsoleKeyboard::readEvents(bool keep) {
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!::ReadConsoleInputW(input_, records, 64, &count)) {
    ended_ = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      if (event.wVirtualKeyCode == VK_CANCEL) {
        if (event.bKeyDown && breakPresses_.keyEvent() && keep) feedBreak();
      } else if (keep) {
        translator_.decode(event, decoder_);
      }
    } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT && screen_ != nullptr) {
      screen_->redrawForNewSize();
    }
  }
}

bool ConsoleKeyboard::keyWaiting() {
  if (decoder_.hasKey()) return true;
  if (ended_) return false;
  if (::WaitForSingleObject(breakEvent_, 0) == WAIT_OBJECT_0) takeHandlerBreaks(true);
  DWORD events = 0;
  while (!decoder_.hasKey() && ::GetNumberOfConsoleInputEvents(input_, &events) && events > 0) {
    readEvents(true);
    if (ended_) break;
  }
  return decoder_.hasKey();
}

// The queue is read out rather than flushed: the keys in it are dropped,
// but each Ctrl+Break among them is counted, so that the handler's call for
// the same press is not taken for a new one, and a new window size in it is
// drawn all the same.
void ConsoleKeyboard::discardTypedAhead() {
  decoder_.reset();
  translator_ = ConsoleKeyTranslator{};
  takeHandlerBreaks(false);
  DWORD events = 0;
  while (!ended_ && ::GetNumberOfConsoleInputEvents(input_, &events) && events > 0) readEvents(false);
}

// ---- ConsoleSession ----

ConsoleSession::~ConsoleSession() {
  end();
  if (breakEvent_ != nullptr) ::CloseHandle(breakEvent_);
}

bool ConsoleSession::save(HANDLE input, HANDLE output) {
  saved_.input = input;
  saved_.output = output;
  saved_.inputCodePage = ::GetConsoleCP();
  saved_.outputCodePage = ::GetConsoleOutputCP();
  if (input != INVALID_HANDLE_VALUE && !::GetConsoleMode(input, &saved_.inputMode)) return false;
  if (output != INVALID_HANDLE_VALUE) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleMode(output, &saved_.outputMode) ||
        !::GetConsoleCursorInfo(output, &saved_.cursor) ||
        !::GetConsoleScreenBufferInfo(output, &info)) {
      return false;
    }
    saved_.attributes = info.wAttributes;
  }
  return true;
}

void ConsoleSession::restore() const {
  if (saved_.input != INVALID_HANDLE_VALUE) setMode_(saved_.input, saved_.inputMode);
  if (saved_.output != INVALID_HANDLE_VALUE) {
    setMode_(saved_.output, saved_.outputMode);
    ::SetConsoleCursorInfo(saved_.output, &saved_.cursor);
    ::SetConsoleTextAttribute(saved_.output, saved_.attributes);
  }
  if (saved_.inputCodePage != 0) ::SetConsoleCP(saved_.inputCodePage);
  if (saved_.outputCodePage != 0) ::SetConsoleOutputCP(saved_.outputCodePage);
}

ConsoleSession::Outcome ConsoleSession::begin(bool consoleIn, bool consoleOut) {
  assert(!active_ && activeSession.load() == nullptr);
  if (!consoleIn && !consoleOut) return Outcome::Ready;
  const HANDLE input = consoleIn ? ::GetStdHandle(STD_INPUT_HANDLE) : INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  if (consoleOut) {
    output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  } else {
    // Only the keys come from the console: the entry is drawn on it all the same.
    ownedOutput_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    output = ownedOutput_;
  }
  const auto giveUp = [this](Outcome outcome) {
    restore();
    if (ownedOutput_ != INVALID_HANDLE_VALUE) ::CloseHandle(ownedOutput_);
    ownedOutput_ = INVALID_HANDLE_VALUE;
    saved_ = Saved{};
    return outcome;
  };
  if (!save(input, output)) return giveUp(Outcome::Failed);
  if (output != INVALID_HANDLE_VALUE && !setMode_(output, outputModeFor(saved_.outputMode))) {
    return giveUp(Outcome::OldConsole);
  }
  if (input != INVALID_HANDLE_VALUE && !setMode_(input, inputModeFor(saved_.inputMode))) {
    return giveUp(Outcome::Failed);
  }
  // UTF-8 both ways: what other programs on the console see while this one
  // runs; the glyphs themselves go out as UTF-16.
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);

  breakEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (breakEvent_ == nullptr) return giveUp(Outcome::Failed);
  if (output != INVALID_HANDLE_VALUE) screen_.emplace(output);
  if (input != INVALID_HANDLE_VALUE) keyboard_.emplace(input, breakEvent_, screen_ ? &*screen_ : nullptr);
  consoleGivenBack.store(false);
  breakSignal.store(breakEvent_);
  keyboardActive.store(keyboard_.has_value());
  activeSession.store(this);
  active_ = true;
  // Once for the process: a handler registered twice would be called twice
  // for each press of the break key.
  if (!handlerRegistered.exchange(true)) ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
  return Outcome::Ready;
}

void ConsoleSession::end() {
  std::unique_lock lock(consoleLock, kLockWait);
  if (consoleGivenBack.exchange(true) || !active_) return;
  if (screen_) writeConsole(saved_.output, screen_->endSequence());
  restore();
  keyboardActive.store(false);
  // The handler is left in place: removing it from its own thread (a
  // window closing) would race with the system's next handler call, and it
  // does nothing once the session is over. The keyboard keeps its event.
  activeSession.store(nullptr);
  active_ = false;
  if (ownedOutput_ != INVALID_HANDLE_VALUE) ::CloseHandle(ownedOutput_);
  ownedOutput_ = INVALID_HANDLE_VALUE;
}

}  // namespace torvanel
