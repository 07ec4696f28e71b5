// Fakes shared by the tests: a recording output stream, scripted keyboards and
// byte sources, helpers to read the screen model back, and a printer device
// that records and fails on demand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/devices.h"
#include "console/key.h"
#include "console/printer_channel.h"
#include "common/run_error.h"
#include "console/screen_model.h"
#include "tests/command_runner.h"  // readFile

namespace torvanel::testing {

// The standard output, recorded.
class StringSink : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_ += bytes; }
  void flush() override { ++flushes_; }
  const std::string& bytes() const { return bytes_; }
  int flushes() const { return flushes_; }

 private:
  std::string bytes_;
  int flushes_ = 0;
};

// How a redirected input held in memory reaches the program.
enum class Feed : unsigned char {
  // A file, read in blocks of 64 KiB as the program reads its standard
  // input: every byte waiting, and a block's bytes there to look at.
  InBlocks,
  // Every byte waiting, but handed out one at a time with none read ahead:
  // each line goes key by key through the line editor.
  ByteByByte,
  // A pipe that a slow writer feeds one byte at a time: none waiting before
  // each byte, none read ahead.
  Trickle,
};

class StringByteSource : public ByteSource {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  explicit StringByteSource(std::string bytes, Feed feed = Feed::InBlocks)
      : bytes_(std::move(bytes)), feed_(feed) {}
  StringByteSource(const StringByteSource&) = delete;
  StringByteSource& operator=(const StringByteSource&) = delete;
  int readByte() override {
    if (feed_ == Feed::InBlocks) {
      if (ahead_.empty() && !fill()) return -1;
      return ahead_.takeByte();
    }
    if (next_ == bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  bool byteWaiting() override { return feed_ != Feed::Trickle; }
  ReadAhead* readAhead() override { return feed_ == Feed::InBlocks ? &ahead_ : nullptr; }

 private:
  bool fill() {
    if (next_ == bytes_.size()) return false;
    const std::size_t count = std::min(kBlockSize, bytes_.size() - next_);
    ahead_.refill(bytes_.data() + next_, count);
    next_ += count;
    return true;
  }

  std::string bytes_;
  Feed feed_;
  std::size_t next_ = 0;  // the first byte not yet read (in)
  ReadAhead ahead_;
};

// A redirected input that also lets the reader look at what it holds, at
// most `window` bytes at a time, as a file read in blocks does.
class BufferedStringSource : public ByteSource {
 public:
  BufferedStringSource(std::string bytes, std::size_t window)
      : bytes_(std::move(bytes)), window_(window) {
    holdFrom(0);
  }
  BufferedStringSource(const BufferedStringSource&) = delete;
  BufferedStringSource& operator=(const BufferedStringSource&) = delete;
  int readByte() override {
    const auto next = static_cast<std::size_t>(ahead_.bytes().data() - bytes_.data());
    if (next == bytes_.size()) return -1;
    holdFrom(next + 1);
    return static_cast<unsigned char>(bytes_[next]);
  }
  bool byteWaiting() override { return true; }
  ReadAhead* readAhead() override { return &ahead_; }

 private:
  // The window moves on with every byte read; taking buffered bytes only
  // narrows it, as the rest of a block read in does.
  void holdFrom(std::size_t next) { ahead_.refill(bytes_.data() + next, std::min(window_, bytes_.size() - next)); }

  std::string bytes_;
  std::size_t window_;
  ReadAhead ahead_;
};

// A keyboard that plays back a script of keys. Keys of one burst are "waiting"
// together; `pause()` in the script marks where the typist stops, so that the
// editor sees no key waiting there (and places its pending group).
class ScriptedKeys : public KeyInput {
 public:
  ScriptedKeys& type(std::string_view characters) {
    for (char c : characters) script_.push_back(keyForByte(static_cast<unsigned char>(c)));
    return *this;
  }
  ScriptedKeys& press(KeyAction action) {
    script_.push_back(actionKey(action));
    return *this;
  }
  ScriptedKeys& pause() {
    script_.push_back(std::nullopt);
    return *this;
  }
  ScriptedKeys& line(std::string_view characters) {
    return type(characters).press(KeyAction::Enter).pause();
  }

  std::optional<Key> readKey() override {
    dropPauses();
    if (script_.empty()) return std::nullopt;
    const Key key = *script_.front();
    script_.pop_front();
    return key;
  }
  bool keyWaiting() override { return !script_.empty() && script_.front().has_value(); }
  void discardTypedAhead() override {
    ++discards_;
    while (keyWaiting()) script_.pop_front();
  }
  void waitForAnyKey() override {
    ++keyPrompts_;
    readKey();
  }
  int discards() const { return discards_; }
  int keyPrompts() const { return keyPrompts_; }
  bool finished() {
    dropPauses();
    return script_.empty();
  }

 private:
  void dropPauses() {
    while (!script_.empty() && !script_.front().has_value()) script_.pop_front();
  }
  std::deque<std::optional<Key>> script_;
  int discards_ = 0;
  int keyPrompts_ = 0;
};

// A screen row without its trailing blanks.
inline std::string trimmedRow(const ScreenModel& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Runs `body` and returns the ending it threw (nullopt when it returned).
template <typename Body>
std::optional<ProgramEnding> endingOf(Body body) {
  try {
    body();
  } catch (const ProgramEnding& ending) {
    return ending;
  }
  return std::nullopt;
}

}  // namespace torvanel::testing

namespace torvanel {

// ---------------------------------------------------------------------------
// Printer device
//
// A printer that keeps every byte it takes, one string per open-close
// session, and that can be told to fail: the open, the character-device or
// raw-mode checks, or one chosen write (with an errno, a plain 0, or an EINTR
// that the channel must answer by sending the byte again).
// ---------------------------------------------------------------------------
class FakePrinterDevice : public PrinterDevice {
 public:
  static constexpr int kHandle = 7;

  // The write of the byte with this 0-based index (counted over the bytes
  // taken so far, across sessions) returns `result` once instead of 1.
  struct WriteFault {
    std::size_t byteIndex;
    long result;
  };

  int openError = 0;  // errno returned by open; 0 opens
  bool characterDevice = true;
  bool terminal = false;
  int makeRawError = 0;
  std::optional<WriteFault> writeFault;

  // What the printer has received: one entry per open, the bytes taken while
  // that open lasted.
  std::vector<std::string> sessions;
  std::vector<std::string> openedPaths;
  int closeCount = 0;
  int makeRawCount = 0;
  int writeCalls = 0;
  // Calls made with a handle that is not the open one (a fault in the caller).
  int misuseCount = 0;

  bool isOpen() const { return open_; }
  std::string allBytes() const {
    std::string bytes;
    for (const std::string& session : sessions) bytes += session;
    return bytes;
  }

  int open(const std::string& path) override {
    openedPaths.push_back(path);
    if (open_) ++misuseCount;
    if (openError != 0) return -openError;
    open_ = true;
    sessions.emplace_back();
    return kHandle;
  }

  bool isCharacterDevice(int handle) override {
    checkHandle(handle);
    return characterDevice;
  }

  bool isTerminal(int handle) override {
    checkHandle(handle);
    return terminal;
  }

  int makeRaw(int handle) override {
    checkHandle(handle);
    ++makeRawCount;
    return makeRawError;
  }

  long writeByte(int handle, std::uint8_t byte) override {
    checkHandle(handle);
    ++writeCalls;
    if (writeFault && writeFault->byteIndex == takenCount_) {
      const long result = writeFault->result;
      writeFault.reset();
      return result;
    }
    if (!sessions.empty()) sessions.back() += static_cast<char>(byte);
    ++takenCount_;
    return 1;
  }

  void close(int handle) override {
    checkHandle(handle);
    ++closeCount;
    open_ = false;
  }

 private:
  void checkHandle(int handle) {
    if (!open_ || handle != kHandle) ++misuseCount;
  }

  bool open_ = false;
  std::size_t takenCount_ = 0;
};

}  // namespace torvanel
