// The page model's helpers and the PNG writer: every dot drawn where its centre falls.
#include "preview/render.h"

#include <algorithm>
#include <cmath>

#include "preview/dots.h"

namespace quorvent::preview {

namespace {

// cairo's image surfaces hold at most this many pixels on a side.
constexpr double kMaxImageSide = 32767;

// Strikes the dots of a placement in a context whose user unit is one inch on the page. Each dot
// is a closed path of no length: with round caps cairo strokes it as a disc.
void StrikeDots(cairo_t* cr, const Placement& placement) {
  // EnterPlacement saves the cairo state and leaves it saved; the restore at the end of this
  // function is its other half.
  EnterPlacement(cr, placement);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, kDotDiameterInches);
  cairo_set_source_rgb(cr, 0.10, 0.10, 0.16);
  for (const PlacedGlyph& glyph : placement.glyphs) {
    for (const Dot& dot : GlyphDots(glyph)) {
      const double x = static_cast<double>(dot.x) / kDotUnitsPerInchAcross;
      // Each unit of origin_y counts as two of the dot's vertical units, hence the doubling before
      // the two are subtracted.
      const double y = static_cast<double>(dot.y - 2 * placement.origin_y) / kDotUnitsPerInchDown;
      cairo_move_to(cr, x, y);
      cairo_close_path(cr);
    }
  }
  // One stroke paints all the discs. The pen width is taken under the scale in force here, so a
  // placement at scale 0.5 gets dots of half the diameter as well as half the spacing.
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Holds copies of the pages until Finish, because the image's height depends on how many there
// are; the sink gets no bytes before then.
class PngWriter : public PageWriter {
 public:
  PngWriter(PageSize size, double dpi, ByteSink sink) : size_(size), dpi_(dpi), sink_(sink) {}

  std::optional<std::string> WritePage(const Page& page) override {
    // Counts the page about to be added, so an oversized job is refused early and the refused page
    // is not kept.
    if (auto error = CheckPictureSize(pages_.size() + 1, size_, dpi_)) return error;
    pages_.push_back(page);
    return std::nullopt;
  }

  std::optional<std::string> Finish() override {
    std::string error;
    SurfacePtr surface = DrawPages(pages_, size_, dpi_, error);
    if (!surface) return error;
    // The callback captures nothing, as cairo takes a plain function pointer; the sink travels as
    // the closure. A sink that returns false becomes a write error, which comes back as the
    // status.
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
          return (*static_cast<ByteSink*>(closure))(data, length) ? CAIRO_STATUS_SUCCESS
                                                                  : CAIRO_STATUS_WRITE_ERROR;
        },
        &sink_);
    if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
    return std::nullopt;
  }

 private:
  PageSize size_;
  double dpi_;
  ByteSink sink_;
  std::vector<Page> pages_;
};

}  // namespace

// Rounds up just as DrawPages does when it creates the surface. With 8.5 by 11 inch pages at 100
// dpi, 29 pages make 31900 pixels and pass, while 30 make 33000 and are refused.
std::optional<std::string> CheckPictureSize(std::size_t pages, PageSize size, double dpi) {
  if (std::ceil(size.width * dpi) > kMaxImageSide ||
      std::ceil(static_cast<double>(pages) * size.height * dpi) > kMaxImageSide) {
    return "a picture of " + std::to_string(pages) + " page(s) at " +
           std::to_string(static_cast<int>(dpi)) +
           " dpi is too large for a PNG; write a PDF or lower --dpi";
  }
  return std::nullopt;
}

// The caller must call cairo_restore afterwards. The clip is set before the translation and scale,
// so its outline is measured in the caller's units, not the placement's.
void EnterPlacement(cairo_t* cr, const Placement& placement) {
  cairo_save(cr);
  if (placement.clip) {
    AddOutlinePath(cr, *placement.clip);
    cairo_clip(cr);
  }
  cairo_translate(cr, placement.left, placement.top);
  cairo_scale(cr, placement.scale, placement.scale);
}

void AddOutlinePath(cairo_t* cr, const ClipOutline& outline) {
  // Without a new sub-path, the arc would be joined by a line to wherever the previous outline
  // ended.
  cairo_new_sub_path(cr);
  if (outline.ellipse) {
    cairo_save(cr);
    cairo_translate(cr, outline.left + outline.width / 2, outline.top + outline.height / 2);
    cairo_scale(cr, outline.width / 2, outline.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path keeps its shape after the restore, and a later stroke then has an even width
    // instead of one stretched with the ellipse.
    cairo_restore(cr);
    return;
  }
  // Limits the radius to half the shorter side: a 2 by 1 outline with a corner radius of 0.8 gets
  // 0.5.
  const double r = std::min({outline.corner_radius, outline.width / 2, outline.height / 2});
  const double l = outline.left, t = outline.top;
  const double right = l + outline.width, bottom = t + outline.height;
  // cairo joins each arc to the one before with a straight line, which draws the sides.
  cairo_arc(cr, right - r, t + r, r, -M_PI / 2, 0);
  cairo_arc(cr, right - r, bottom - r, r, 0, M_PI / 2);
  cairo_arc(cr, l + r, bottom - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void DrawOutlines(cairo_t* cr, const Page& page) {
  if (page.outlines.empty()) return;
  cairo_save(cr);
  for (const ClipOutline& outline : page.outlines) AddOutlinePath(cr, outline);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 0.5 / 72);
  cairo_stroke(cr);
  cairo_restore(cr);
}

bool ClipOutline::Contains(double x, double y) const {
  const double cx = left + width / 2, cy = top + height / 2;
  // Distances from the centre fold all four quadrants into one, so a single corner test serves for
  // all. Points on the edge count as inside.
  double dx = std::abs(x - cx), dy = std::abs(y - cy);
  if (ellipse) {
    const double ex = dx / (width / 2), ey = dy / (height / 2);
    return ex * ex + ey * ey <= 1;
  }
  if (dx > width / 2 || dy > height / 2) return false;
  const double r = std::min({corner_radius, width / 2, height / 2});
  // Within the corner squares, the point must lie within the corner's circle.
  dx -= width / 2 - r;
  dy -= height / 2 - r;
  // For a 2 by 1 outline with r 0.25, a point 0.95 across and 0.45 down from the centre leaves 0.2
  // and 0.2; 0.08 exceeds 0.0625, so it is outside.
  return dx <= 0 || dy <= 0 || dx * dx + dy * dy <= r * r;
}

// Outlines don't count: a page with outlines but no glyphs is empty, as is one without placements.
bool Page::Empty() const {
  return std::all_of(placements.begin(), placements.end(),
                     [](const Placement& placement) { return placement.glyphs.empty(); });
}

SurfacePtr DrawPages(const std::vector<Page>& pages, PageSize size, double dpi,
                     std::string& error) {
  // No pages still gives one blank sheet.
  const std::size_t count = std::max<std::size_t>(pages.size(), 1);
  if (auto too_large = CheckPictureSize(count, size, dpi)) {
    error = *too_large;
    return nullptr;
  }
  SurfacePtr surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(size.width * dpi)),
      static_cast<int>(std::ceil(static_cast<double>(count) * size.height * dpi))));
  // cairo reports a failed creation through the surface's status, not a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(surface.get()));
    return nullptr;
  }
  ContextPtr cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_scale(cr.get(), dpi, dpi);
  // The edge between pages: the perforation of continuous paper, the cut between sheets.
  cairo_set_source_rgb(cr.get(), 0.75, 0.75, 0.75);
  // One pixel wide, since the unit is now an inch.
  cairo_set_line_width(cr.get(), 1.0 / dpi);
  const double dash = 0.05;
  cairo_set_dash(cr.get(), &dash, 1, 0);
  for (std::size_t page = 1; page < count; ++page) {
    cairo_move_to(cr.get(), 0, static_cast<double>(page) * size.height);
    cairo_line_to(cr.get(), size.width, static_cast<double>(page) * size.height);
  }
  cairo_stroke(cr.get());
  // Back to solid lines, or the outlines and dots below would be stroked with the dashes too.
  cairo_set_dash(cr.get(), nullptr, 0, 0);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), 0, static_cast<double>(page) * size.height, size.width, size.height);
    // Keeps ink that runs over a page's edge off its neighbours in the strip.
    cairo_clip(cr.get());
    cairo_translate(cr.get(), 0, static_cast<double>(page) * size.height);
    DrawOutlines(cr.get(), pages[page]);
    for (const Placement& placement : pages[page].placements) StrikeDots(cr.get(), placement);
    cairo_restore(cr.get());
  }
  cairo_surface_flush(surface.get());
  return surface;
}

std::unique_ptr<PageWriter> MakePngWriter(PageSize size, double dpi, ByteSink sink) {
  return std::make_unique<PngWriter>(size, dpi, std::move(sink));
}

}  // namespace quorvent::preview
