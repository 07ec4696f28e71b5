// The console's key events, turned into keys. Each KEY_EVENT_RECORD is
// written as the bytes an xterm-compatible terminal sends for the same key
// (a character in UTF-8, a cursor or function key as its CSI form with the
// modifier parameter, Alt as an ESC prefix), and the one key decoder of
// every platform gives those bytes their meaning: a key does the same on
// the Windows console as on a Linux terminal by construction.
#pragma once

#include <windows.h>

#include <string>

#include "console/key_decoder.h"

namespace torvanel {

class ConsoleKeyTranslator {
 public:
  // The bytes of one press of the event's key; empty for a release, a
  // modifier key alone, a key that no PC keyboard has, and the first half
  // of a character outside the Basic Multilingual Plane (the second half
  // brings the whole character). The event's repeat count is not applied.
  std::string translate(const KEY_EVENT_RECORD& event);

  // Feeds `decoder` each press of the event (its repeat count, at least
  // one), ending the decoder's wait after each: an event is a whole key, so
  // an Esc is never held back as the start of a sequence.
  void decode(const KEY_EVENT_RECORD& event, KeyDecoder& decoder);

 private:
  std::string character(char32_t character, DWORD controlState) const;
  WCHAR highSurrogate_ = 0;
};

}  // namespace torvanel
