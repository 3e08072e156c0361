/*
 * Builds the 256-glyph table from both art tables on the first GlyphFor call and reuses it
 * afterwards; a code without art keeps an empty glyph.
 */
#include "sheets/dot_font.h"

#include <initializer_list>

namespace quorvent::sheets {

namespace {

std::array<Glyph, 256> BuildFont() {
  std::array<Glyph, 256> font{};
  for (std::span<const GlyphArt> table : {AsciiGlyphArt(), UpperGlyphArt()})
    for (const GlyphArt& entry : table) font[entry.code] = ParseGlyphArt(entry.art);
  return font;
}

}  // namespace

const Glyph& GlyphFor(std::uint8_t code) {
  static const std::array<Glyph, 256> font = BuildFont();
  return font[code];
}

}  // namespace quorvent::sheets
