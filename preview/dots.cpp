#include "preview/dots.h"

#include "preview/dot_font.h"

namespace quorvent::preview {

std::vector<Dot> GlyphDots(const PlacedGlyph& placed) {
  const Glyph& glyph = GlyphFor(placed.code);
  const int column_pitch = placed.condensed ? kCondensedColumnPitch : kNormalColumnPitch;
  // The first column stands one pitch in from the cell's left edge, as the gap between letters
  // is shared out on both sides.
  const std::int64_t left = 2 * placed.x + column_pitch;
  // Script rows stand 3 units apart instead of 6. Subscript also starts 24 units lower, so its row
  // 2 lies at 24 + 2 * 3 = 30 below the cell's top.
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
      const Dot dot{left + column * column_pitch, top + row * row_pitch};
      dots.push_back(dot);
      if (placed.emphasized) dots.push_back({dot.x + kEmphasisShift, dot.y});
    }
  }
  return dots;
}

}  // namespace quorvent::preview
