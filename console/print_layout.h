// The item layout shared by the screen, the redirected stream and the printer:
// each has its own column and width, and the same fitting and zone rules.
#pragma once

#include <array>
#include <cstddef>

namespace torvanel {

// What follows a print item.
enum class ItemSeparator : unsigned char {
  Semicolon,  // nothing: the next item follows directly
  Comma,      // a move to the next 14-column print zone
  EndLine,    // a line end
};

inline constexpr int kZoneWidth = 14;

// Room left on a line of `width` columns when the next character goes into
// `column` (1-based; width + 1 means the line is full).
constexpr int roomLeft(int column, int width) { return width + 1 - column; }

// An item that does not fit in the room left starts on a new line, unless it
// already stands at column 1: there it is written whatever its length.
// (Past the end of the line, where the stream's column counts on, the room
// taken as a size is vast and nothing is moved.) The length is looked at
// first: most items fit.
constexpr bool itemNeedsLineEnd(int column, int width, std::size_t length) {
  return length > static_cast<std::size_t>(roomLeft(column, width)) && column != 1;
}

// The blanks a comma writes to reach the next zone start, or 0 when the line
// must end instead. A zone move needs room for a whole zone after it:
//   column 1 -> 14 blanks (to 15), 56 -> 1 blank (to 57), 57 -> line end.
constexpr int zoneBlanks(int column, int width) {
  const int blanks = kZoneWidth - (column - 1) % kZoneWidth;
  return blanks + kZoneWidth <= roomLeft(column, width) ? blanks : 0;
}

// zoneBlanks for each column of a line of `Width` columns, from 1 to Width.
template <int Width>
inline constexpr auto kZoneBlanksOnLine = [] {
  std::array<unsigned char, Width + 1> blanks{};
  for (int at = 1; at <= Width; ++at) blanks[static_cast<std::size_t>(at)] = static_cast<unsigned char>(zoneBlanks(at, Width));
  return blanks;
}();

// zoneBlanks on a line of `Width` columns by a look-up, without the
// division by the zone width: the same for every column from 1 on (past
// the line's end there is never room for a zone).
template <int Width>
constexpr int zoneBlanksOnLine(int column) {
  return column <= Width ? kZoneBlanksOnLine<Width>[static_cast<std::size_t>(column)] : 0;
}

}  // namespace torvanel
