// The small device interfaces the program talks through, each with a real
// implementation in a platform's folder (console/posix/, console/web/) and
// fakes for tests.
#pragma once

#include <algorithm>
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

// A redirected standard input, read one byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte (0 to 255), or -1 when the input has ended.
  virtual int readByte() = 0;
  // True when a byte (or the end) can be read without waiting.
  virtual bool byteWaiting() = 0;
  // The bytes already read in and not yet taken, to look at without waiting;
  // empty where the source keeps none. Not virtual: a line taken whole from
  // a file looks at them and takes them with no call (nine lines to a
  // calculation of a redirected run).
  std::string_view buffered() const {
    return {ahead_, static_cast<std::size_t>(aheadEnd_ - ahead_)};
  }
  // Takes the first `count` (at most all) of the buffered bytes. They stay
  // where they are until the next byte is read.
  void skipBuffered(std::size_t count) { ahead_ += count; }

 protected:
  // A source that reads ahead keeps the bytes it holds and has not yet
  // handed out between these two, and takes its next byte from `ahead_`.
  const char* ahead_ = nullptr;
  const char* aheadEnd_ = nullptr;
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
  // the line's characters, where the input keeps them (valid until the next
  // key is read), and what taking it takes. Those keys would only have been
  // typed one after another and then finished, so the caller may skip the
  // editing. The line is only looked at: nothing is taken until takeLookedAt
  // is given it, so that a caller may first find whether it wants the line.
  // Not virtual, and defined below: a redirected run takes nine lines a
  // calculation, each of a few characters, and a call for each costs as
  // much as looking at the line.
  struct PlainLine {
    std::string_view text;
    // The bytes it takes from the input: the text, its line end, and the LF
    // left over from a CR LF that ended the line before.
    std::size_t taken = 0;
    bool endsWithCarriageReturn = false;
  };
  std::optional<PlainLine> lookAtPlainLine(std::size_t limit) const;
  void takeLookedAt(const PlainLine& line) {
    plainLineSource_->skipBuffered(line.taken);
    afterCarriageReturn_ = line.endsWithCarriageReturn;
  }
  // The key prompt begins: from now on no key typed is shown, until the
  // wait for it is over.
  virtual void beginKeyPrompt() {}
  // The key prompt: waits for one key press (shown nowhere). Returns at the
  // end of the input too.
  virtual void waitForAnyKey() = 0;

 protected:
  // A redirected input, read a byte per key, sets the source whose bytes
  // read ahead a whole line may be taken from; a keyboard has none.
  ByteSource* plainLineSource_ = nullptr;
  // The last byte taken was a CR: the LF of a CR LF right after it belongs
  // to the line that the CR ended.
  bool afterCarriageReturn_ = false;
};

[[gnu::always_inline]] inline std::optional<KeyInput::PlainLine> KeyInput::lookAtPlainLine(
    std::size_t limit) const {
  constexpr char kCarriageReturn = 13;
  constexpr char kLineFeed = 10;
  if (plainLineSource_ == nullptr) return std::nullopt;
  const std::string_view bytes = plainLineSource_->buffered();
  const std::size_t start = afterCarriageReturn_ && !bytes.empty() && bytes[0] == kLineFeed ? 1 : 0;
  // The line end may stand right after `limit` characters, no further.
  const std::size_t stop = std::min(bytes.size(), start + limit + 1);
  for (std::size_t at = start; at < stop; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // Every byte from 32 up is the character of its code.
    if (byte >= 32) continue;
    if (byte == kCarriageReturn || byte == kLineFeed) {
      // Made from the pointer, not by substr: start <= at is known here.
      return PlainLine{.text = std::string_view(bytes.data() + start, at - start),
                       .taken = at + 1,
                       .endsWithCarriageReturn = byte == kCarriageReturn};
    }
    // Another control byte belongs to the line only as the character of its
    // own code; NUL (the character 254) and the editing keys leave the line
    // to the line editor.
    if (!isOwnCharacter(byte)) return std::nullopt;
  }
  return std::nullopt;
}

// Shows the screen model on a real terminal. Called before every wait for a
// key, so that each burst of output reaches the terminal in one write.
class ScreenPresenter {
 public:
  virtual ~ScreenPresenter() = default;
  virtual void present(ScreenModel& screen) = 0;
};

}  // namespace torvanel
