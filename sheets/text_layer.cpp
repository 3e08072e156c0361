#include "sheets/text_layer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#include "sheets/interpreter.h"
#include "sheets/render.h"

namespace quorvent::sheets {

namespace {

// The tallest line box: a line of the default spacing.
constexpr double kTallestLineInches = 1.0 / 6;
constexpr std::uint8_t kSpace = 0x20;
// The width of a gap's space: a character at the normal pitch.
constexpr double kGapSpaceInches = 0.1;

double Advance(const PlacedGlyph& glyph) {
  PrintState mode;
  mode.condensed = glyph.condensed;
  mode.emphasized = glyph.emphasized;
  return static_cast<double>(CharacterAdvance(mode)) / kUnitsPerInchAcross;
}

// The characters of one line, left to right, with the gaps the printer left as spaces.
std::vector<TextLayerChar> LineChars(std::vector<PlacedGlyph> glyphs) {
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.x < b.x; });
  std::vector<TextLayerChar> chars;
  for (const PlacedGlyph& glyph : glyphs) {
    const double x = static_cast<double>(glyph.x) / kUnitsPerInchAcross;
    if (!chars.empty()) {
      const TextLayerChar& last = chars.back();
      const double end = last.x + last.advance;
      // A character struck over another (emphasized dots, a backspace) is one character.
      if (x < end - last.advance / 2) continue;
      if (x - end >= last.advance * 0.9) chars.push_back({kSpace, end, x - end});
    }
    chars.push_back({glyph.code, x, Advance(glyph)});
  }
  return chars;
}

cairo_status_t RenderNothing(cairo_scaled_font_t* font, unsigned long index, cairo_t*,
                             cairo_text_extents_t* extents) {
  cairo_matrix_t matrix;
  cairo_scaled_font_get_font_matrix(font, &matrix);
  const double advance_inches = static_cast<double>(index >> 8) / kUnitsPerInchAcross;
  extents->x_advance = matrix.xx != 0 ? advance_inches / matrix.xx : 0;
  // The line's box as the glyph's ink: cairo leaves out text whose ink it finds empty, and
  // readers take the glyph's height from it.
  extents->x_bearing = 0;
  extents->y_bearing = -0.8;
  extents->width = extents->x_advance;
  extents->height = 1;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t InitLineFont(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
  extents->ascent = 0.8;
  extents->descent = 0.2;
  extents->height = 1;
  extents->max_x_advance = 1;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<TextLayerLine> TextLayerLines(const Placement& placement) {
  std::map<std::int64_t, std::vector<PlacedGlyph>> by_line;
  for (const PlacedGlyph& glyph : placement.glyphs) {
    if (glyph.code != kSpace) by_line[glyph.y].push_back(glyph);
  }
  // Every line is as tall as the closest two printed lines are apart: a line followed by empty
  // ones (a disk name above an empty comment) would otherwise stand so tall that the line below
  // it joined it.
  double height = kTallestLineInches;
  for (auto line = by_line.begin(); line != by_line.end(); ++line) {
    const auto next = std::next(line);
    if (next == by_line.end()) break;
    height = std::min(height, static_cast<double>(next->first - line->first) / kUnitsPerInchDown);
  }
  std::vector<TextLayerLine> lines;
  for (auto& [y, glyphs] : by_line) {
    const double top = static_cast<double>(y - placement.origin_y) / kUnitsPerInchDown;
    lines.push_back({top, height, LineChars(std::move(glyphs))});
  }
  return lines;
}

cairo_font_face_t* MakeTextLayerFace() {
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_init_func(face, InitLineFont);
  cairo_user_font_face_set_render_glyph_func(face, RenderNothing);
  return face;
}

unsigned long TextLayerGlyph(const TextLayerChar& c) {
  // A gap's space is placed at the gap's start and the next character at its own place, so the
  // space need not be as wide as the gap: one width for every gap keeps the font to one space.
  const double advance = c.code == kSpace ? std::min(c.advance, kGapSpaceInches) : c.advance;
  const auto units = static_cast<unsigned long>(std::lround(advance * kUnitsPerInchAcross));
  return c.code | (units << 8);
}

}  // namespace quorvent::sheets
