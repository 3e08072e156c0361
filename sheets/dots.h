#pragma once
// Where the head strikes the dots of a placed character, in the head's own fine grid.

#include <cstdint>
#include <vector>

#include "sheets/interpreter.h"

namespace quorvent::sheets {

/// Dot centres are kept on a grid twice as fine as the printer units: across in 1/240 inch,
/// down in 1/432 inch. That holds the half-dot steps of condensed and script printing exactly.
inline constexpr int kDotUnitsPerInchAcross = 2 * kUnitsPerInchAcross;
inline constexpr int kDotUnitsPerInchDown = 2 * kUnitsPerInchDown;

/// One dot's centre on the paper, from the left margin and the top of the first page.
struct Dot {
  std::int64_t x = 0;
  std::int64_t y = 0;

  bool operator==(const Dot&) const = default;
  auto operator<=>(const Dot&) const = default;
};

/// Pitch of the glyph columns: 1/60 inch at 10 characters per inch, 1/120 inch condensed.
inline constexpr int kNormalColumnPitch = 4;
inline constexpr int kCondensedColumnPitch = 2;
/// Pitch of the glyph rows: the pins are 1/72 inch apart; script characters are struck at half
/// height, 1/144 inch, in the upper or lower half of the 24/216 inch the head covers.
inline constexpr int kNormalRowPitch = 6;
inline constexpr int kScriptRowPitch = 3;
inline constexpr int kSubscriptDrop = 24;
/// Emphasized printing strikes every dot again 1/120 inch to the right.
inline constexpr int kEmphasisShift = 2;

/// The dots of `glyph` in the order the glyph's rows and columns give them; an emphasized
/// character gives each dot twice.
std::vector<Dot> GlyphDots(const PlacedGlyph& glyph);

/// A glyph's look apart from where it stands: its code and the modes that change its dots
/// (condensed, emphasized, half height). Superscript and subscript look the same; subscript is
/// struck lower. Indices are below kGlyphShapes.
unsigned GlyphShape(const PlacedGlyph& glyph);
inline constexpr unsigned kGlyphShapes = 8 * 256;

/// The glyph of `shape` placed at (0, 0), half-height ones as superscript.
PlacedGlyph GlyphOfShape(unsigned shape);

/// How far below its line a glyph's head starts, in dot units: the subscript drop, or 0.
int HeadDrop(const PlacedGlyph& glyph);

/// The box around a glyph's dot centres, in dot units from the top-left corner of its cell;
/// empty (left > right) for a glyph without dots.
struct DotBox {
  std::int64_t left = 1, top = 1, right = 0, bottom = 0;
};
DotBox GlyphDotBox(const PlacedGlyph& glyph);

}  // namespace quorvent::sheets
