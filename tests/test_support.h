// Fakes shared by the tests: a recording output stream, scripted keyboards and
// byte sources, and helpers to read the screen model back.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/devices.h"
#include "console/key.h"
#include "console/run_error.h"
#include "console/screen_model.h"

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

// A redirected input held in memory.
class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int readByte() override {
    if (next_ == bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[next_++]);
  }
  bool byteWaiting() override { return true; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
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
