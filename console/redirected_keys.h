// A redirected standard input read as keys: every byte is the key of its code
// (13 finishes the line, 8 deletes, 27 erases, 3 breaks, 0 is the character
// 254, and so on), except that CR, LF and CR LF each end a line once, so that
// an answer file with plain LF lines works as well as one with CR LF.
#pragma once

#include "console/devices.h"

namespace torvanel {

class RedirectedKeys : public KeyInput {
 public:
  explicit RedirectedKeys(ByteSource& source) : source_(source) { plainLineSource_ = &source; }

  std::optional<Key> readKey() override;
  bool keyWaiting() override { return source_.byteWaiting(); }
  // The same bytes give the same line from a file, a pipe or a trickle.
  bool pauseClosesGroup() const override { return false; }
  // Typed-ahead keys exist only on a keyboard; a file's bytes are kept.
  void discardTypedAhead() override {}
  void waitForAnyKey() override;

 private:
  ByteSource& source_;
};

}  // namespace torvanel
