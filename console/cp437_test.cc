#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace torvanel {
namespace {

// glibc's own IBM437 converter knows the upper half of the code page (it
// maps 0 to 31 and 127 to controls, where the screen shows glyphs).
std::string iconvUtf8(std::uint8_t code) {
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};
  char in = static_cast<char>(code);
  char out[8];
  char* inPtr = &in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  const size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return {};
  return std::string(out, static_cast<size_t>(outPtr - out));
}

TEST(Cp437, UpperHalfAgreesWithTheSystemConverter) {
  ASSERT_FALSE(iconvUtf8(0x80).empty()) << "IBM437 converter not available";
  for (int code = 0x80; code <= 0xFF; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cp437Utf8(static_cast<std::uint8_t>(code)), iconvUtf8(static_cast<std::uint8_t>(code)));
  }
}

TEST(Cp437, ControlCodesShowAsGlyphs) {
  const struct {
    std::uint8_t code;
    std::string_view utf8;
  } cases[] = {
      {0, " "},  {1, "\u263A"}, {2, "\u263B"}, {7, "\u2022"}, {8, "\u25D8"},
      {10, "\u25D9"}, {13, "\u266A"}, {20, "\u00B6"}, {21, "\u00A7"}, {27, "\u2190"},
      {31, "\u25BC"}, {127, "\u2302"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437Utf8(c.code), c.utf8) << int(c.code);
}

TEST(Cp437, EveryCodeHasAPrintableGlyphThatLeadsBack) {
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const auto c = static_cast<std::uint8_t>(code);
    const std::string_view glyph = cp437Utf8(c);
    ASSERT_FALSE(glyph.empty());
    // Nothing on the screen can act as a control on the terminal.
    for (unsigned char byte : glyph) {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F);
    }
    if (glyph.size() > 1) {
      EXPECT_GE(cp437CodePoint(c), 0xA0u);  // never a C1 control
    }
    const auto back = cp437FromCodePoint(cp437CodePoint(c));
    ASSERT_TRUE(back.has_value());
    // Code 0 is drawn as the blank, which is code 32 when typed.
    EXPECT_EQ(*back, code == 0 ? 32 : code);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  for (char32_t cp : {char32_t{0}, char32_t{0x01}, char32_t{0x1B}, char32_t{0x7F}, char32_t{0x80},
                      char32_t{0x9B}, char32_t{0x20AC}, char32_t{0x4E2D}, char32_t{0x1F40E}}) {
    EXPECT_FALSE(cp437FromCodePoint(cp).has_value()) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace torvanel
