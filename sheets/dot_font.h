#pragma once
// The character matrix of the print head: each code page 437 character as 9 rows of dots.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvent::sheets {

/// A 9-pin head strikes 9 dots in a column; a character is up to 6 columns wide. Capitals use
/// rows 0 to 6 and descenders rows 7 and 8. Letters keep to columns 0 to 4 so that the sixth
/// column leaves the gap between letters; box and block characters use all six to join up.
inline constexpr int kGlyphRows = 9;
inline constexpr int kGlyphColumns = 6;

/// One character's dots: bit c of rows[r] is the dot in column c of row r.
struct Glyph {
  std::array<std::uint8_t, kGlyphRows> rows{};

  constexpr bool Dot(int row, int column) const { return (rows[row] >> column) & 1; }
  constexpr bool Empty() const {
    for (std::uint8_t row : rows)
      if (row != 0) return false;
    return true;
  }
  constexpr bool operator==(const Glyph&) const = default;
};

/// A character drawn as text: rows separated by '/', '#' a dot and '.' none. Rows missing at the
/// bottom are empty. For example "..#../.#.#." is a caret.
struct GlyphArt {
  std::uint8_t code;
  std::string_view art;
};

/// Turns art into a glyph. In a constant expression a malformed picture fails the build.
constexpr Glyph ParseGlyphArt(std::string_view art) {
  Glyph glyph;
  int row = 0, column = 0;
  for (char c : art) {
    if (c == '/') {
      ++row;
      column = 0;
      if (row >= kGlyphRows) throw "glyph art has more than 9 rows";
      continue;
    }
    if (column >= kGlyphColumns) throw "glyph art row wider than 6 columns";
    if (c == '#') {
      glyph.rows[row] |= static_cast<std::uint8_t>(1u << column);
    } else if (c != '.') {
      throw "glyph art may hold only '#', '.' and '/'";
    }
    ++column;
  }
  return glyph;
}

/// The dots of a code page 437 character. Control codes, space and 0xFF have none.
const Glyph& GlyphFor(std::uint8_t code);

/// Art for printable ASCII (0x21 to 0x7E) and for the accented letters, symbols and Greek of
/// the upper half, box drawing and blocks included.
std::span<const GlyphArt> AsciiGlyphArt();
std::span<const GlyphArt> UpperGlyphArt();

}  // namespace quorvent::sheets
