#pragma once
// Whether one label's ink lies within its cell, and the smaller drawing of a label that does not
// fit: a label taller than the others (a comment that fills its line, a long summary, a long
// name) is drawn whole at a smaller size rather than losing its last rows to the cell's edge.

#include <cstdint>

#include "sheets/interpreter.h"
#include "sheets/render.h"

namespace quorvent::sheets {

/// The box around the dots of a label's glyphs, in inches at scale 1 from its placement's origin
/// (the printer's point (0, origin_y)), a dot's reach included.
struct InkBox {
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;

  bool Empty() const { return left > right; }
  /// Takes in the dots of `glyph` of a placement that starts on line `origin_y`.
  void Add(const PlacedGlyph& glyph, std::int64_t origin_y);
};

/// Whether every dot of `glyph` lies within the placement's clip: the outline is convex, so the
/// corners of the box around the dots decide.
bool GlyphFits(const Placement& placement, const PlacedGlyph& glyph);

/// Whether every glyph of the placement fits its clip.
bool PlacementFits(const Placement& placement);

/// Draws `placement` at the largest scale, no larger than its own, at which `ink` lies within
/// `area` (inches on the page) and every glyph within its clip, centred on `area`. Gives false,
/// leaving it at the smallest scale tried, when no such scale is found.
bool FitPlacement(Placement& placement, const InkBox& ink, const ClipOutline& area);

}  // namespace quorvent::sheets
