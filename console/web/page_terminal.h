// The page's terminal (xterm.js): the screen model drawn on it and the keys
// typed on it. xterm.js reads the same control sequences a Linux terminal
// does and sends the same byte sequences for keys, so the presenter and the
// key decoder are the ones a Linux terminal gets; only the transport
// differs: bytes go to the page, and a wait for keys suspends the program
// and gives the page back its event loop.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "console/devices.h"
#include "console/key_decoder.h"
#include "console/program_frame.h"
#include "console/screen_model.h"
#include "console/terminal_presenter.h"

namespace torvanel {

// The screen model on the page's terminal. Each present first takes a
// resize the page reported (the whole view drawn again at the new size),
// then writes the change as one piece.
class PageScreen final : public ScreenPresenter {
 public:
  PageScreen();

  void present(ScreenModel& screen) override;
  // After a resize: the whole view drawn again, at once, from the model as
  // last presented. True when it drew.
  bool catchUp();
  // Gives the terminal back: the end sequence (colours, margins, cursor,
  // autowrap); afterwards nothing more is drawn.
  void end();

 private:
  bool takeResize();

  TerminalPresenter presenter_;
  bool ended_ = false;
};

// The pause before the key prompt on the page. The page's keys arrive only
// while the program gives the page its event loop back, so the pause
// suspends the program instead of blocking.
class PagePause final : public FramePause {
 public:
  void wait(std::chrono::milliseconds length) override;
};

// The keys typed on the page's terminal. A lone Esc is told from a sequence
// by a short wait for the next byte, as on a Linux terminal. The page's
// terminal never ends, so readKey always gives a key.
class PageKeyboard final : public KeyInput {
 public:
  // `screen`, if given, is drawn again when the page was resized while the
  // program waits for a key.
  explicit PageKeyboard(PageScreen* screen = nullptr);

  std::optional<Key> readKey() override;
  bool keyWaiting() override;
  void discardTypedAhead() override;
  void waitForAnyKey() override;

 private:
  bool waitForBytes(int timeoutMs);
  bool takeTyped();

  KeyDecoder decoder_;
  PageScreen* screen_;
};

}  // namespace torvanel
