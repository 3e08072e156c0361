// The page model's helpers and the PNG writer: every dot drawn where its centre falls.
#include "sheets/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "sheets/dots.h"

namespace quorvent::sheets {

namespace {

// cairo's image surfaces hold at most this many pixels on a side.
constexpr double kMaxImageSide = 32767;

// How finely a glyph's place within a pixel is told apart: its picture is drawn once for each
// quarter pixel across and down, so a dot lands within an eighth of a pixel of its place.
constexpr int kPhases = 4;

// The pictures of the glyphs struck on a page, as coverage masks in device pixels, drawn once
// for each look, size and place within a pixel and then stamped where each glyph falls: a page
// of labels strikes a hundred thousand dots but only a few hundred different glyphs.
class GlyphStamps {
 public:
  // Stamps `glyph` of `placement` in the ink colour set on `cr`, whose matrix is the page's.
  void Strike(cairo_t* cr, const Placement& placement, const PlacedGlyph& glyph) {
    const std::vector<Dot> dots = GlyphDots(glyph);
    if (dots.empty()) return;
    // The glyph's origin in dot units, and where it lands in device pixels.
    const double origin_x = static_cast<double>(2 * glyph.x);
    const double origin_y = static_cast<double>(2 * glyph.y);
    double x = origin_x / kDotUnitsPerInchAcross;
    double y = (origin_y - 2 * static_cast<double>(placement.origin_y)) / kDotUnitsPerInchDown;
    x = placement.left + placement.scale * x;
    y = placement.top + placement.scale * y;
    cairo_user_to_device(cr, &x, &y);
    const double whole_x = std::floor(x), whole_y = std::floor(y);
    const int phase_x = std::min(kPhases - 1, static_cast<int>((x - whole_x) * kPhases + 0.5));
    const int phase_y = std::min(kPhases - 1, static_cast<int>((y - whole_y) * kPhases + 0.5));
    double unit_x = 1, unit_y = 0;
    cairo_user_to_device_distance(cr, &unit_x, &unit_y);  // pixels an inch, at this scale
    const double pixels_per_inch = unit_x * placement.scale;
    const Key key{GlyphShape(glyph), HeadDrop(glyph), phase_x, phase_y, pixels_per_inch};
    auto found = stamps_.find(key);
    if (found == stamps_.end()) {
      found = stamps_.emplace(key, Draw(dots, origin_x, origin_y, key)).first;
    }
    const Stamp& stamp = found->second;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, stamp.mask.get(), whole_x + stamp.left, whole_y + stamp.top);
    cairo_restore(cr);
  }

 private:
  struct Key {
    unsigned shape;
    int drop;
    int phase_x, phase_y;
    double pixels_per_inch;
    auto operator<=>(const Key&) const = default;
  };
  struct Stamp {
    SurfacePtr mask;
    int left = 0, top = 0;  // the mask's corner, in pixels from the glyph's origin pixel
  };

  // The glyph's dots, relative to its origin, struck as discs at the key's place in a pixel.
  static Stamp Draw(const std::vector<Dot>& dots, double origin_x, double origin_y,
                    const Key& key) {
    const double ppi = key.pixels_per_inch;
    const double radius = kDotDiameterInches / 2 * ppi;
    double right = 0, bottom = 0;
    for (const Dot& dot : dots) {
      right = std::max(right, (static_cast<double>(dot.x) - origin_x) / kDotUnitsPerInchAcross);
      bottom = std::max(bottom, (static_cast<double>(dot.y) - origin_y) / kDotUnitsPerInchDown);
    }
    Stamp stamp;
    stamp.left = -static_cast<int>(std::ceil(radius)) - 1;
    stamp.top = -static_cast<int>(std::ceil(radius)) - 1;
    const int width = static_cast<int>(std::ceil(right * ppi + radius)) + 2 - stamp.left;
    const int height = static_cast<int>(std::ceil(bottom * ppi + radius)) + 2 - stamp.top;
    stamp.mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    ContextPtr cr(cairo_create(stamp.mask.get()));
    cairo_translate(cr.get(), -stamp.left + static_cast<double>(key.phase_x) / kPhases,
                    -stamp.top + static_cast<double>(key.phase_y) / kPhases);
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr.get(), 2 * radius);
    for (const Dot& dot : dots) {
      cairo_move_to(cr.get(),
                    (static_cast<double>(dot.x) - origin_x) / kDotUnitsPerInchAcross * ppi,
                    (static_cast<double>(dot.y) - origin_y) / kDotUnitsPerInchDown * ppi);
      cairo_close_path(cr.get());
    }
    cairo_stroke(cr.get());
    cairo_surface_flush(stamp.mask.get());
    return stamp;
  }

  std::map<Key, Stamp> stamps_;
};

// Strikes the dots of a placement in a context whose user unit is one inch on the page.
void StrikeDots(cairo_t* cr, const Placement& placement, GlyphStamps& stamps) {
  cairo_save(cr);
  if (placement.clip) {
    AddOutlinePath(cr, *placement.clip);
    cairo_clip(cr);
  }
  cairo_set_source_rgb(cr, 0.10, 0.10, 0.16);
  for (const PlacedGlyph& glyph : placement.glyphs) stamps.Strike(cr, placement, glyph);
  cairo_restore(cr);
}

class PngWriter : public PageWriter {
 public:
  PngWriter(PageSize size, double dpi, ByteSink sink) : size_(size), dpi_(dpi), sink_(sink) {}

  std::optional<std::string> WritePage(const Page& page) override {
    if (auto error = CheckPictureSize(pages_.size() + 1, size_, dpi_)) return error;
    pages_.push_back(page);
    return std::nullopt;
  }

  std::optional<std::string> Finish() override {
    std::string error;
    SurfacePtr surface = DrawPages(pages_, size_, dpi_, error);
    if (!surface) return error;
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

std::optional<std::string> CheckPictureSize(std::size_t pages, PageSize size, double dpi) {
  if (std::ceil(size.width * dpi) > kMaxImageSide ||
      std::ceil(static_cast<double>(pages) * size.height * dpi) > kMaxImageSide) {
    return "a picture of " + std::to_string(pages) + " page(s) at " +
           std::to_string(static_cast<int>(dpi)) +
           " dpi is too large for a PNG; write a PDF or lower --dpi";
  }
  return std::nullopt;
}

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
  cairo_new_sub_path(cr);
  if (outline.ellipse) {
    cairo_save(cr);
    cairo_translate(cr, outline.left + outline.width / 2, outline.top + outline.height / 2);
    cairo_scale(cr, outline.width / 2, outline.height / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    return;
  }
  const double r = std::min({outline.corner_radius, outline.width / 2, outline.height / 2});
  const double l = outline.left, t = outline.top;
  const double right = l + outline.width, bottom = t + outline.height;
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
  return dx <= 0 || dy <= 0 || dx * dx + dy * dy <= r * r;
}

bool Page::Empty() const {
  return std::all_of(placements.begin(), placements.end(),
                     [](const Placement& placement) { return placement.glyphs.empty(); });
}

SurfacePtr DrawPages(const std::vector<Page>& pages, PageSize size, double dpi,
                     std::string& error) {
  const std::size_t count = std::max<std::size_t>(pages.size(), 1);
  if (auto too_large = CheckPictureSize(count, size, dpi)) {
    error = *too_large;
    return nullptr;
  }
  SurfacePtr surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(size.width * dpi)),
      static_cast<int>(std::ceil(static_cast<double>(count) * size.height * dpi))));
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
  cairo_set_line_width(cr.get(), 1.0 / dpi);
  const double dash = 0.05;
  cairo_set_dash(cr.get(), &dash, 1, 0);
  for (std::size_t page = 1; page < count; ++page) {
    cairo_move_to(cr.get(), 0, static_cast<double>(page) * size.height);
    cairo_line_to(cr.get(), size.width, static_cast<double>(page) * size.height);
  }
  cairo_stroke(cr.get());
  cairo_set_dash(cr.get(), nullptr, 0, 0);
  GlyphStamps stamps;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), 0, static_cast<double>(page) * size.height, size.width, size.height);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), 0, static_cast<double>(page) * size.height);
    DrawOutlines(cr.get(), pages[page]);
    for (const Placement& placement : pages[page].placements)
      StrikeDots(cr.get(), placement, stamps);
    cairo_restore(cr.get());
  }
  cairo_surface_flush(surface.get());
  return surface;
}

std::unique_ptr<PageWriter> MakePngWriter(PageSize size, double dpi, ByteSink sink) {
  return std::make_unique<PngWriter>(size, dpi, std::move(sink));
}

}  // namespace quorvent::sheets
