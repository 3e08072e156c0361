/*
 * Turns the dot boxes of glyphs into inches, tests them against a placement's clip outline and,
 * where a label's ink is too large, shrinks and recentres its placement. Ink is measured at scale
 * 1 from `origin_y`, so one measured box serves for every scale tried. FitPlacement relies on an
 * InkBox filled beforehand from the placement's own glyphs with its own `origin_y`; with another
 * box the first scale and the centring would be wrong.
 */
#include "sheets/label_fit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "sheets/dots.h"
#include "sheets/interpreter.h"
#include "sheets/render.h"

namespace quorvent::sheets {

namespace {

// How much smaller each try draws a label whose ink a round outline still cuts, and the
// smallest share of its scale that is tried.
constexpr double kShrinkStep = 0.98;
constexpr double kSmallestShare = 0.25;

struct InchBox {
  double left, top, right, bottom;
};

// The box around the dots of `glyph`, in inches from the origin of a placement on `origin_y`.
InchBox DotsInInches(const PlacedGlyph& glyph, std::int64_t origin_y) {
  const DotBox box = GlyphDotBox(glyph);
  const double reach = kDotDiameterInches / 2;
  // Dot units are half printer units, both ways.
  const double column = 2.0 * static_cast<double>(glyph.x);
  const double line = 2.0 * static_cast<double>(glyph.y - origin_y);
  return {(column + static_cast<double>(box.left)) / kDotUnitsPerInchAcross - reach,
          (line + static_cast<double>(box.top)) / kDotUnitsPerInchDown - reach,
          (column + static_cast<double>(box.right)) / kDotUnitsPerInchAcross + reach,
          (line + static_cast<double>(box.bottom)) / kDotUnitsPerInchDown + reach};
}

}  // namespace

void InkBox::Add(const PlacedGlyph& glyph, std::int64_t origin_y) {
  const DotBox dots = GlyphDotBox(glyph);
  // A box whose left lies past its right holds no dots, so a blank must not widen the ink.
  if (dots.left > dots.right) return;
  const InchBox box = DotsInInches(glyph, origin_y);
  left = std::min(left, box.left);
  top = std::min(top, box.top);
  right = std::max(right, box.right);
  bottom = std::max(bottom, box.bottom);
}

bool GlyphFits(const Placement& placement, const PlacedGlyph& glyph) {
  const DotBox dots = GlyphDotBox(glyph);
  if (dots.left > dots.right || !placement.clip) return true;
  const InchBox box = DotsInInches(glyph, placement.origin_y);
  const ClipOutline& clip = *placement.clip;
  auto inside = [&](double x, double y) {
    return clip.Contains(placement.left + placement.scale * x, placement.top + placement.scale * y);
  };
  return inside(box.left, box.top) && inside(box.right, box.top) && inside(box.left, box.bottom) &&
         inside(box.right, box.bottom);
}

bool PlacementFits(const Placement& placement) {
  return std::all_of(placement.glyphs.begin(), placement.glyphs.end(),
                     [&](const PlacedGlyph& glyph) { return GlyphFits(placement, glyph); });
}

bool FitPlacement(Placement& placement, const InkBox& ink, const ClipOutline& area) {
  if (ink.Empty()) return true;
  const double width = ink.right - ink.left, height = ink.bottom - ink.top;
  // The ink's box alone sets the first try: ink 2 inches wide in an area of 1.5 starts at 0.75 or
  // less, and never above the placement's own scale.
  double scale = placement.scale;
  if (width > 0) scale = std::min(scale, area.width / width);
  if (height > 0) scale = std::min(scale, area.height / height);
  const double smallest = placement.scale * kSmallestShare;
  const double centre_x = area.left + area.width / 2, centre_y = area.top + area.height / 2;
  for (;; scale *= kShrinkStep) {
    placement.scale = std::max(scale, smallest);
    // Puts the middle of the ink, not the placement's origin, on the centre, so it has to be
    // worked out again for each scale.
    placement.left = centre_x - placement.scale * (ink.left + ink.right) / 2;
    placement.top = centre_y - placement.scale * (ink.top + ink.bottom) / 2;
    if (PlacementFits(placement)) return true;
    // Tested after the try, so the smallest scale is itself checked before giving up.
    if (scale <= smallest) return false;
  }
}

}  // namespace quorvent::sheets
