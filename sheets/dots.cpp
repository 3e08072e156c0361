/*
 * Turns a placed character into dot centres and tells from a table how much room those dots take.
 * GlyphDots does the geometry; GlyphShape and GlyphOfShape pack a glyph's look into a table index
 * and back, so that GlyphDotBox measures each look once, at (0, 0), and afterwards only looks it
 * up.
 */
#include "sheets/dots.h"

#include <algorithm>
#include <array>
#include <memory>

#include "sheets/dot_font.h"

namespace quorvent::sheets {

std::vector<Dot> GlyphDots(const PlacedGlyph& placed) {
  const Glyph& glyph = GlyphFor(placed.code);
  const int column_pitch = placed.condensed ? kCondensedColumnPitch : kNormalColumnPitch;
  // The first column stands one pitch in from the cell's left edge, as the gap between letters
  // is shared out on both sides.
  const std::int64_t left = 2 * placed.x + column_pitch;
  int row_pitch = kNormalRowPitch;
  std::int64_t top = 2 * placed.y;
  if (placed.script != Script::kNone) {
    row_pitch = kScriptRowPitch;
    if (placed.script == Script::kSubscript) top += kSubscriptDrop;
  }
  std::vector<Dot> dots;
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < kGlyphColumns; ++column) {
      if (!glyph.Dot(row, column)) continue;
      // A normal glyph at x = 12 has column 0 at 2 * 12 + 4 = 28 and column 1 at 32; condensed,
      // they are at 26 and 28.
      const Dot dot{left + column * column_pitch, top + row * row_pitch};
      dots.push_back(dot);
      if (placed.emphasized) dots.push_back({dot.x + kEmphasisShift, dot.y});
    }
  }
  return dots;
}

unsigned GlyphShape(const PlacedGlyph& glyph) {
  // Condensed subscript 'A' gives 65 + 256 + 1024 = 1345; the largest value, 2047, is the table's
  // last index. GlyphOfShape reads the same bits, so the two change together.
  return glyph.code | (glyph.condensed ? 1u << 8 : 0) | (glyph.emphasized ? 1u << 9 : 0) |
         (glyph.script != Script::kNone ? 1u << 10 : 0);
}

PlacedGlyph GlyphOfShape(unsigned shape) {
  PlacedGlyph glyph;
  glyph.code = static_cast<std::uint8_t>(shape & 0xFF);
  glyph.condensed = (shape >> 8) & 1;
  glyph.emphasized = (shape >> 9) & 1;
  glyph.script = (shape >> 10) & 1 ? Script::kSuperscript : Script::kNone;
  return glyph;
}

int HeadDrop(const PlacedGlyph& glyph) {
  return glyph.script == Script::kSubscript ? kSubscriptDrop : 0;
}

DotBox GlyphDotBox(const PlacedGlyph& glyph) {
  static const std::array<DotBox, kGlyphShapes> boxes = [] {
    std::array<DotBox, kGlyphShapes> all{};
    for (unsigned shape = 0; shape < kGlyphShapes; ++shape) {
      const std::vector<Dot> dots = GlyphDots(GlyphOfShape(shape));
      if (dots.empty()) continue;
      // Starting from the first dot keeps the default box's corners out of the result.
      DotBox box{dots[0].x, dots[0].y, dots[0].x, dots[0].y};
      for (const Dot& dot : dots) {
        box = {std::min(box.left, dot.x), std::min(box.top, dot.y), std::max(box.right, dot.x),
               std::max(box.bottom, dot.y)};
      }
      all[shape] = box;
    }
    return all;
  }();
  // Subscript glyphs share the superscript's box, one drop lower.
  DotBox box = boxes[GlyphShape(glyph)];
  box.top += HeadDrop(glyph);
  box.bottom += HeadDrop(glyph);
  return box;
}

}  // namespace quorvent::sheets
