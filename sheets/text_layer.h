#pragma once
// The PDF's text layer: the printed characters once more, line by line, in a font that draws
// nothing. Text tools (pdftotext, pdfgrep) join glyphs into words and lines by their boxes; the
// dots of a bold name reach far above its printer line, so the visible glyphs would overlap the
// next line. Here every printed line is one run whose height is the line's own, so a disk name
// of two words and the comment under it come out as the lines they are.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "sheets/render.h"

namespace quorvent::sheets {

/// One character of a text line, in inches from the placement's origin.
struct TextLayerChar {
  std::uint8_t code = 0;  ///< code page 437; a space where the printer left a gap
  double x = 0;
  double advance = 0;
};

/// One printed line of a placement, for the text layer.
struct TextLayerLine {
  double top = 0;     ///< inches below the placement's origin
  double height = 0;  ///< the placement's line pitch: the least distance between two printed
                      ///< lines, at most a sixth of an inch
  std::vector<TextLayerChar> chars;
};

/// The placement's printed lines from top to bottom, each with its characters from left to
/// right and a space in every gap of a character or more.
std::vector<TextLayerLine> TextLayerLines(const Placement& placement);

/// A font whose glyphs are code page 437 codes and draw nothing; each glyph's advance is the
/// index's high bits in printer units across (see TextLayerGlyph).
cairo_font_face_t* MakeTextLayerFace();
/// The glyph index of `c` in the text layer's face.
unsigned long TextLayerGlyph(const TextLayerChar& c);

}  // namespace quorvent::sheets
