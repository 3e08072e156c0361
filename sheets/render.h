#pragma once
// Draws pages of printed glyphs: a PDF whose characters are a font of printer dots, or one PNG
// picture of all pages. What goes on which page is decided before (paper_layout.h).

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheets/interpreter.h"

namespace quorvent::sheets {

/// Diameter of a dot: a little more than the 1/72 inch between pins, so that the dots of one
/// column run together as the ribbon's ink does, while the columns 1/60 inch apart stay apart.
inline constexpr double kDotDiameterInches = 0.014;

/// A page's size in inches.
struct PageSize {
  double width = 8.5;
  double height = 11;
};

/// The outline ink is cut to, in inches on the page: a rectangle with rounded corners, or an
/// ellipse filling the box.
struct ClipOutline {
  double left = 0, top = 0, width = 0, height = 0;
  double corner_radius = 0;
  bool ellipse = false;

  /// Whether the point lies within the outline.
  bool Contains(double x, double y) const;
};

/// Adds `outline` to the current path of `cr`, in its user units.
void AddOutlinePath(cairo_t* cr, const ClipOutline& outline);

/// A stretch of printed paper put on a page: the glyphs struck from printer line `origin_y` on,
/// drawn with the printer's point (0, origin_y) at (`left`, `top`) inches on the page and every
/// length multiplied by `scale`.
struct Placement {
  double left = 0;
  double top = 0;
  double scale = 1;
  std::int64_t origin_y = 0;
  std::optional<ClipOutline> clip;
  std::vector<PlacedGlyph> glyphs;
};

/// Saves the state of `cr` (whose user unit is one inch on the page), clips to the placement's
/// cell, if any, and moves into its coordinates: its origin and scale. cairo_restore() ends it.
void EnterPlacement(cairo_t* cr, const Placement& placement);

struct Page {
  std::vector<Placement> placements;
  /// Outlines drawn in light grey, to hold a test print against a sheet of labels.
  std::vector<ClipOutline> outlines;

  bool Empty() const;
};

/// Where a writer's bytes go; false when they could not be written (errno says why).
using ByteSink = std::function<bool(const unsigned char* data, std::size_t size)>;

/// Takes the pages of a job in order. Errors are what went wrong, for the user.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  virtual std::optional<std::string> WritePage(const Page& page) = 0;
  /// Writes what is still held; the writer takes no page after it.
  virtual std::optional<std::string> Finish() = 0;
};

/// A PDF of one page per page. Each character is a glyph of a font whose glyphs are the dots the
/// head strikes, held once in the file; the text can be searched and copied.
/// `keywords`, when given, go into its metadata. The PDF asks to be printed at its actual size.
/// Without `text_layer` the characters are dots only, which text tools do not find.
std::unique_ptr<PageWriter> MakePdfWriter(PageSize size, ByteSink sink,
                                          const std::string& keywords = {}, bool text_layer = true);

/// One PNG at `dpi` of all pages one under the other, the edges between them dashed. The pages
/// are held until Finish; a picture past a PNG's largest size is refused as soon as it is known.
std::unique_ptr<PageWriter> MakePngWriter(PageSize size, double dpi, ByteSink sink);

/// Strokes the page's outlines in a context whose user unit is one inch on the page.
void DrawOutlines(cairo_t* cr, const Page& page);

/// Refuses a PNG of `pages` pages that would be larger than a PNG can be.
std::optional<std::string> CheckPictureSize(std::size_t pages, PageSize size, double dpi);

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

/// The picture MakePngWriter writes, for tests and the writer itself. Gives null with a reason
/// in `error` when the picture would be too large.
SurfacePtr DrawPages(const std::vector<Page>& pages, PageSize size, double dpi, std::string& error);

}  // namespace quorvent::sheets
