/*
 * Translates between code page 437 codes and Unicode, in both directions. glyphOf joins the
 * hand-written tables and plain ASCII into one mapping, and both the UTF-8 table and the sorted
 * reverse table are computed from it at compile time. A glyph is therefore changed in one place,
 * and the two directions cannot drift apart. At run time the public functions only index a
 * constant table or search it, with no shared state that changes.
 */
#include "console/cp437.h"

#include <algorithm>
#include <array>

namespace torvanel {

namespace {

// Glyphs of the control codes 0 to 31; code 0 is drawn blank.
constexpr std::array<char32_t, 32> kControlGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr char32_t kHouseGlyph = 0x2302;  // code 127

// Glyphs of the codes 128 to 255: accented letters, box drawing, Greek and
// mathematical signs.
constexpr std::array<char32_t, 128> kUpperGlyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// Takes codes 0 to 255 only; the callers keep to that by a loop bound or a std::uint8_t. Code
// 0x9C, for example, is entry 156 - 128 = 28 of the upper table, U+00A3.
constexpr char32_t glyphOf(int code) {
  if (code < 32) return kControlGlyphs[static_cast<std::size_t>(code)];
  if (code < 127) return static_cast<char32_t>(code);
  if (code == 127) return kHouseGlyph;
  return kUpperGlyphs[static_cast<std::size_t>(code - 128)];
}

// One glyph as UTF-8: every glyph of the table lies below U+10000.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};

constexpr Utf8Glyph encodeUtf8(char32_t cp) {
  Utf8Glyph glyph;
  if (cp < 0x80) {
    glyph.bytes[0] = static_cast<char>(cp);
    glyph.size = 1;
  } else if (cp < 0x800) {
    // U+00C7 has the upper bits 3 and the lower six bits 7, which gives the bytes C3 87.
    glyph.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    glyph.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    glyph.size = 2;
  } else {
    // The code point is cut into 4, 6 and 6 bits: U+2302 becomes E2 8C 82.
    glyph.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    glyph.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    glyph.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    glyph.size = 3;
  }
  return glyph;
}

constexpr std::array<Utf8Glyph, 256> makeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) {
    table[static_cast<std::size_t>(code)] = encodeUtf8(glyphOf(code));
  }
  return table;
}

constexpr auto kUtf8Glyphs = makeUtf8Table();

// The glyphs sorted by code point, for the way back from a typed character.
// Code 0 is left out: its blank belongs to the space, 32.
struct GlyphCode {
  char32_t codePoint;
  std::uint8_t code;
};

constexpr std::array<GlyphCode, 255> makeReverseTable() {
  std::array<GlyphCode, 255> table{};
  for (int code = 1; code < 256; ++code) {
    // Codes start at 1 here, so each one sits at code - 1 until the sort.
    table[static_cast<std::size_t>(code - 1)] =
        GlyphCode{glyphOf(code), static_cast<std::uint8_t>(code)};
  }
  // The binary search in cp437FromCodePoint depends on this order. Were code 0 included, U+0020
  // would appear twice and the search could return either code.
  std::sort(table.begin(), table.end(),
            [](const GlyphCode& a, const GlyphCode& b) { return a.codePoint < b.codePoint; });
  return table;
}

constexpr auto kGlyphCodes = makeReverseTable();

}  // namespace

char32_t cp437CodePoint(std::uint8_t code) { return glyphOf(code); }

// The view points into the constant table, so it stays valid for the whole run. It must be used
// with its size: a glyph of three bytes fills its array and has no terminating NUL.
std::string_view cp437Utf8(std::uint8_t code) {
  const Utf8Glyph& glyph = kUtf8Glyphs[code];
  return std::string_view(glyph.bytes.data(), glyph.size);
}

std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint) {
  const auto found = std::lower_bound(
      kGlyphCodes.begin(), kGlyphCodes.end(), codePoint,
      [](const GlyphCode& entry, char32_t wanted) { return entry.codePoint < wanted; });
  // lower_bound gives the first entry not below the wanted one, which need not be a match: U+20AC
  // lands on U+2190 and is refused. A code point above the whole table, such as U+4E2D, gives
  // end(), so that test has to come before the entry is read.
  if (found == kGlyphCodes.end() || found->codePoint != codePoint) return std::nullopt;
  return found->code;
}

}  // namespace torvanel
