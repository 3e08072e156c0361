// Draws the dots of a printed stream onto paper: a PDF page by page, or one PNG of the strip.
#ifndef QUORVENT_PREVIEW_RENDER_H_
#define QUORVENT_PREVIEW_RENDER_H_

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/interpreter.h"

namespace quorvent::preview {

/// The paper as the user chose it, in inches.
struct PaperSize {
  double width = 8.5;
  double page_length = 11.0;
  double margin = 0.25;
};

/// The printer units for `paper`: the head prints from the left margin to the right one, and
/// each page's first line is one margin below its top.
PaperGeometry GeometryFor(const PaperSize& paper);

/// What the printer left on the paper: every character, and where the head stopped.
struct PrintedPaper {
  PaperSize size;
  PaperGeometry geometry;
  std::vector<PlacedGlyph> glyphs;
  std::int64_t end_y = 0;
};

PrintedPaper PrintedPaperFrom(const PaperSize& size, const EscpInterpreter& printer);

/// Pages the paper passed through: each page that holds a dot, and the page the head stopped on
/// when the paper was fed past that page's first line. An empty stream still gives one page.
std::int64_t PageCount(const PrintedPaper& paper);

/// The largest number of pages drawn; a longer stream is refused rather than filling the disk.
inline constexpr std::int64_t kMaxPages = 10000;

/// Diameter of a dot: a little more than the 1/72 inch between pins, so that the dots of one
/// column run together as the ribbon's ink does, while the columns 1/60 inch apart stay apart.
inline constexpr double kDotDiameterInches = 0.014;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

/// Draws all pages one under the other at `dpi` onto an image, with the page perforations
/// dashed. Gives null with a message in `error` when the image would be too large.
SurfacePtr DrawImage(const PrintedPaper& paper, double dpi, std::string& error);

/// Writes the paper as a PNG at `dpi`, or as a PDF of one page per sheet. Gives an empty string
/// on success, otherwise what went wrong.
std::string WritePng(const PrintedPaper& paper, double dpi, const std::string& path);
std::string WritePdf(const PrintedPaper& paper, const std::string& path);

}  // namespace quorvent::preview

#endif  // QUORVENT_PREVIEW_RENDER_H_
