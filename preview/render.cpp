#include "preview/render.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>

#include "preview/dots.h"

namespace quorvent::preview {

namespace {

// cairo's image surfaces hold at most this many pixels on a side.
constexpr double kMaxImageSide = 32767;

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// Strikes the dots of every glyph whose dots reach into [top, bottom) inches of the paper, in a
// context whose user unit is one inch. Each dot is a closed path of no length: with round caps
// cairo strokes it as a disc, and a PDF keeps it as a few bytes.
void StrikeDots(cairo_t* cr, const PrintedPaper& paper, double top, double bottom) {
  const double reach = kDotDiameterInches;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, kDotDiameterInches);
  cairo_set_source_rgb(cr, 0.10, 0.10, 0.16);
  for (const PlacedGlyph& glyph : paper.glyphs) {
    const double cell_top = static_cast<double>(glyph.y) / kUnitsPerInchDown;
    if (cell_top > bottom + reach || cell_top + 0.2 < top - reach) continue;
    for (const Dot& dot : GlyphDots(glyph)) {
      const double x = paper.size.margin + static_cast<double>(dot.x) / kDotUnitsPerInchAcross;
      const double y = static_cast<double>(dot.y) / kDotUnitsPerInchDown;
      cairo_move_to(cr, x, y);
      cairo_close_path(cr);
    }
  }
  cairo_stroke(cr);
}

std::string CheckPages(std::int64_t pages) {
  if (pages > kMaxPages) {
    return "the stream fills " + std::to_string(pages) + " pages, more than the " +
           std::to_string(kMaxPages) + " a preview draws";
  }
  return "";
}

}  // namespace

PaperGeometry GeometryFor(const PaperSize& paper) {
  PaperGeometry geometry;
  geometry.line_width = std::llround((paper.width - 2 * paper.margin) * kUnitsPerInchAcross);
  geometry.page_length = std::llround(paper.page_length * kUnitsPerInchDown);
  geometry.top_of_form = std::llround(paper.margin * kUnitsPerInchDown);
  return geometry;
}

PrintedPaper PrintedPaperFrom(const PaperSize& size, const EscpInterpreter& printer) {
  return {size, printer.paper(), printer.glyphs(), printer.state().y};
}

std::int64_t PageCount(const PrintedPaper& paper) {
  const std::int64_t length = paper.geometry.page_length;
  std::int64_t last_page = 0;
  for (const PlacedGlyph& glyph : paper.glyphs) {
    for (const Dot& dot : GlyphDots(glyph)) last_page = std::max(last_page, dot.y / (2 * length));
  }
  const std::int64_t end_page = paper.end_y / length;
  if (paper.end_y - end_page * length > paper.geometry.top_of_form)
    last_page = std::max(last_page, end_page);
  return last_page + 1;
}

SurfacePtr DrawImage(const PrintedPaper& paper, double dpi, std::string& error) {
  const std::int64_t pages = PageCount(paper);
  error = CheckPages(pages);
  if (!error.empty()) return nullptr;
  const double length = static_cast<double>(pages) * paper.geometry.page_length / kUnitsPerInchDown;
  const double width_px = std::ceil(paper.size.width * dpi);
  const double height_px = std::ceil(length * dpi);
  if (width_px > kMaxImageSide || height_px > kMaxImageSide) {
    error = "a picture of " + std::to_string(pages) + " page(s) at " +
            std::to_string(static_cast<int>(dpi)) +
            " dpi is too large for a PNG; write a PDF or lower --dpi";
    return nullptr;
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width_px),
                                                static_cast<int>(height_px)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(surface.get()));
    return nullptr;
  }
  ContextPtr cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), dpi, dpi);
  // The perforation between pages of the continuous paper.
  cairo_set_source_rgb(cr.get(), 0.75, 0.75, 0.75);
  cairo_set_line_width(cr.get(), 1.0 / dpi);
  const double dash = 0.05;
  cairo_set_dash(cr.get(), &dash, 1, 0);
  for (std::int64_t page = 1; page < pages; ++page) {
    const double y = static_cast<double>(page * paper.geometry.page_length) / kUnitsPerInchDown;
    cairo_move_to(cr.get(), 0, y);
    cairo_line_to(cr.get(), paper.size.width, y);
  }
  cairo_stroke(cr.get());
  cairo_set_dash(cr.get(), nullptr, 0, 0);
  StrikeDots(cr.get(), paper, 0, length);
  cairo_surface_flush(surface.get());
  return surface;
}

std::string WritePng(const PrintedPaper& paper, double dpi, const std::string& path) {
  std::string error;
  SurfacePtr surface = DrawImage(paper, dpi, error);
  if (!surface) return error;
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return "";
}

std::string WritePdf(const PrintedPaper& paper, const std::string& path) {
  const std::int64_t pages = PageCount(paper);
  std::string error = CheckPages(pages);
  if (!error.empty()) return error;
  constexpr double kPointsPerInch = 72;
  const double length = static_cast<double>(paper.geometry.page_length) / kUnitsPerInchDown;
  SurfacePtr surface(cairo_pdf_surface_create(path.c_str(), paper.size.width * kPointsPerInch,
                                              length * kPointsPerInch));
  ContextPtr cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kPointsPerInch, kPointsPerInch);
  for (std::int64_t page = 0; page < pages; ++page) {
    const double top = static_cast<double>(page) * length;
    cairo_save(cr.get());
    cairo_translate(cr.get(), 0, -top);
    StrikeDots(cr.get(), paper, top, top + length);
    cairo_restore(cr.get());
    cairo_show_page(cr.get());
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return "";
}

}  // namespace quorvent::preview
