#include "console/web/paper_device.h"

#include <string_view>

#include "console/cp437.h"
#include "console/web/host_bridge.h"

namespace torvanel {

int PaperDevice::open(const std::string&) { return 0; }

// The line ends go as they are (CR LF, as a printer gets them); every other
// byte as the glyph of its code, as the screen would show it, so that the
// paper reads like the printout.
long PaperDevice::writeByte(int, std::uint8_t byte) {
  constexpr std::uint8_t kCarriageReturn = 13;
  constexpr std::uint8_t kLineFeed = 10;
  if (byte == kCarriageReturn || byte == kLineFeed) {
    const char end = static_cast<char>(byte);
    host::pagePrint(std::string_view(&end, 1));
  } else {
    host::pagePrint(cp437Utf8(byte));
  }
  return 1;
}

}  // namespace torvanel
