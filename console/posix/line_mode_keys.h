// The keys of a terminal used as a stream (TERM unset, empty or dumb: an
// editor's shell buffer, a plain serial line). The terminal stays in its own
// line mode, which echoes and edits the typed lines; the program reads the
// finished lines as it reads a redirected input, a byte per key.
//
// Ctrl+C there makes the line mode send SIGINT; that is the break key, taken
// at once by an entry waiting for a line, else by the next entry's first
// key. A SIGINT sent by another process still ends the program. The key
// prompt after a break or a failure waits for one key press, not shown, in
// raw mode for the while, as on a drawn terminal.
#pragma once

#include <memory>
#include <optional>

#include "console/devices.h"
#include "console/redirected_keys.h"

namespace torvanel {

class TerminalSession;

class LineModeKeys final : public KeyInput {
 public:
  // `fd` is the terminal the keys come from; `outputFd` the standard output.
  // Only one may exist at a time: it answers SIGINT while it lives.
  LineModeKeys(int fd, int outputFd);
  ~LineModeKeys() override;
  LineModeKeys(const LineModeKeys&) = delete;
  LineModeKeys& operator=(const LineModeKeys&) = delete;

  std::optional<Key> readKey() override { return keys_.readKey(); }
  bool keyWaiting() override { return keys_.keyWaiting(); }
  bool pauseClosesGroup() const override { return false; }
  // The line mode's queue flushed, every byte already read dropped, and a
  // break typed meanwhile forgotten.
  void discardTypedAhead() override;
  // Raw mode from the prompt's first byte to the key, as on a drawn
  // terminal: a key typed during the pause before the wait is not echoed
  // either, and the key needs no Enter.
  void beginKeyPrompt() override;
  void waitForAnyKey() override;
  // The terminal echoes (its ECHO flag, as it is now: an editor may turn it
  // off) and the output goes to that same terminal.
  bool lineModeShowsEntry() const override;

 private:
  // The terminal's bytes, a line at a time as the line mode hands them out;
  // the byte 3 (Ctrl+C as a key) when the line mode sent the break.
  class Source final : public ByteSource {
   public:
    explicit Source(int fd) : fd_(fd) {}
    int readByte() override;
    bool byteWaiting() override;
    void drop() { ahead_.drop(); }

   private:
    void fill();

    int fd_;
    // Not offered to the keys as read ahead: the lines are the line mode's,
    // each edited and shown there already.
    ReadAhead ahead_;
    bool ended_ = false;
    char block_[4096];
  };

  int fd_;
  bool outputIsTheTerminal_;
  Source source_;
  RedirectedKeys keys_;
  // The terminal in raw mode for the key prompt, while it lasts.
  std::unique_ptr<TerminalSession> keyPromptSession_;
};

}  // namespace torvanel
