// The small device interfaces the program talks through, each with a real
// implementation in a platform's folder (console/posix/, console/web/) and
// fakes for tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"

namespace torvanel {

class ScreenModel;

// The standard output as a byte stream. Writes never fail as far as the
// program is concerned: errors (a closed pipe) are ignored.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// The bytes a source has read in ahead and not yet handed out, in the
// source's own block: a reader may look at them, and take some, without a
// call through the source. The block is the source's; a fill points here at
// what it just read.
class ReadAhead {
 public:
  std::string_view bytes() const { return {next_, static_cast<std::size_t>(end_ - next_)}; }
  bool empty() const { return next_ == end_; }
  // The next byte, taken (0 to 255); only when not empty.
  int takeByte() { return static_cast<unsigned char>(*next_++); }
  // Takes the first `count` (at most all) without handing them out; they
  // stay where they are until the block is filled again.
  void skip(std::size_t count) { next_ += count; }
  void drop() { next_ = end_; }
  // What a fill just read into the block.
  void refill(const char* block, std::size_t count) {
    next_ = block;
    end_ = block + count;
  }

 private:
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

// A redirected standard input, read one byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte (0 to 255), or -1 when the input has ended.
  virtual int readByte() = 0;
  // True when a byte (or the end) can be read without waiting.
  virtual bool byteWaiting() = 0;
  // The bytes it has read ahead, where it reads ahead into a block of its
  // own; nullptr where it keeps none. The same for the source's whole life.
  virtual ReadAhead* readAhead() { return nullptr; }
};

// The keyboard, or a redirected standard input read as keys.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Blocks for the next key; nullopt when the input has ended.
  virtual std::optional<Key> readKey() = 0;
  // True when a key can be read without waiting.
  virtual bool keyWaiting() = 0;
  // Whether a moment with no key waiting closes the typed-ahead group. On a
  // keyboard it does: the typist stopped. A stream's bytes only pause
  // because of how they are delivered, so there a group closes when it is
  // full, at a non-character key or at the end of the input, never earlier.
  virtual bool pauseClosesGroup() const { return true; }
  // Drops every key typed so far.
  virtual void discardTypedAhead() = 0;
  // Whether the terminal's own line mode has already shown the line just
  // finished, and its line end, where the output stream shows it (a
  // terminal used as a stream, echoing): the program then writes no copy.
  virtual bool lineModeShowsEntry() const { return false; }
  // When the input already holds a whole line of plain characters, each the
  // character of its own code, at most `limit` of them, and its line end:
  // takes the line, its line end and the LF left over from a CR LF that
  // ended the line before, and returns the line's characters, where the
  // input keeps them (valid until the next key is read). Those keys would
  // only have been typed one after another and then finished, so the caller
  // may skip the editing. nullopt, with nothing taken, for any other line;
  // always, for an input that holds no lines ahead (a keyboard).
  virtual std::optional<std::string_view> takePlainLine(std::size_t limit) {
    (void)limit;
    return std::nullopt;
  }
  // The key prompt begins: from now on no key typed is shown, until the
  // wait for it is over.
  virtual void beginKeyPrompt() {}
  // The key prompt: waits for one key press (shown nowhere). Returns at the
  // end of the input too.
  virtual void waitForAnyKey() = 0;
};

// Shows the screen model on a real terminal. Called before every wait for a
// key, so that each burst of output reaches the terminal in one write.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void present(ScreenModel& screen) = 0;
};

// The devices a console shows its output on: the standard output as a
// stream, a terminal's screen, both (the output redirected while the
// terminal beside it shows the screen), or neither (the screen model alone,
// read by whoever holds the console). Each device given outlives the console
// made with them; the platform's start owns them. A device not given is one
// that takes everything and does nothing with it, so the console writes to
// both alike and asks only these answers whether its output is a stream.
class ConsoleDevices {
 public:
  ConsoleDevices() = default;
  static ConsoleDevices stream(ByteSink& stream) { return ConsoleDevices{}.withStream(stream); }
  static ConsoleDevices screen(ScreenPresenter& presenter) { return ConsoleDevices{}.withScreen(presenter); }
  ConsoleDevices withStream(ByteSink& stream) const {
    ConsoleDevices devices = *this;
    devices.stream_ = &stream;
    devices.hasStream_ = true;
    return devices;
  }
  ConsoleDevices withScreen(ScreenPresenter& presenter) const {
    ConsoleDevices devices = *this;
    devices.presenter_ = &presenter;
    devices.hasScreen_ = true;
    return devices;
  }

  bool hasStream() const { return hasStream_; }
  bool hasScreen() const { return hasScreen_; }
  ByteSink& streamDevice() const { return *stream_; }
  ScreenPresenter& presenter() const { return *presenter_; }

 private:
  class NoStream final : public ByteSink {
   public:
    void write(std::string_view) override {}
    void flush() override {}
  };
  class NoScreen final : public ScreenPresenter {
   public:
    void present(ScreenModel&) override {}
  };
  // Stateless, so one of each serves every console.
  static inline NoStream noStream_;
  static inline NoScreen noScreen_;

  ByteSink* stream_ = &noStream_;
  ScreenPresenter* presenter_ = &noScreen_;
  bool hasStream_ = false;
  bool hasScreen_ = false;
};

}  // namespace torvanel
