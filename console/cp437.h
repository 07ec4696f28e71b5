// The screen's character set: code page 437, the PC's own. Every one of the
// 256 codes has a glyph, the control codes included (1 is a smiling face, 13
// a musical note, 127 a little house); code 0 shows as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace torvanel {

// The Unicode code point of the glyph that shows `code` (0 shows as a blank,
// U+0020).
char32_t cp437CodePoint(std::uint8_t code);

// The glyph of `code` as UTF-8 text, 1 to 3 bytes; never a control character.
std::string_view cp437Utf8(std::uint8_t code);

// The code whose glyph is `codePoint`, or nullopt when code page 437 has no
// such glyph. The blank is 32, never 0; U+00A0 (no-break space) is 255.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

}  // namespace torvanel
