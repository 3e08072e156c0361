// The PDF writer: characters are shown as text in a font whose glyphs are drawn as printer dots,
// so each glyph is held once in the file (a Type 3 font) and the text can be searched.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/cp437.h"
#include "sheets/dots.h"
#include "sheets/interpreter.h"
#include "sheets/pdf_compact.h"
#include "sheets/pdf_update.h"
#include "sheets/render.h"
#include "sheets/text_layer.h"

namespace quorvent::sheets {

namespace {

constexpr double kPointsPerInch = 72;

// The font's em, in inches: about the height of a character, 1/6 inch at full height and 1/16
// at half height. Text tools judge the gaps between words and the distance between lines
// against it, so a blank reads as a space and the label's close lines stay apart.
double EmInches(const PlacedGlyph& glyph) {
  return glyph.script == Script::kNone ? 1.0 / 6 : 1.0 / 16;
}

struct FaceDeleter {
  void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};

// Where a glyph's baseline lies below the top of its head, in dot units down: under the seventh
// row, where capitals end and descenders begin, so that text tools see lines as they are.
int Baseline(const PlacedGlyph& glyph) {
  return 7 * (glyph.script == Script::kNone ? kNormalRowPitch : kScriptRowPitch);
}

// Draws glyph `index` (a GlyphShape) in font units of one em, its baseline's left end at the
// origin, y growing down as on the page.
cairo_status_t RenderGlyph(cairo_scaled_font_t*, unsigned long index, cairo_t* cr,
                           cairo_text_extents_t* extents) {
  if (index >= kGlyphShapes) return CAIRO_STATUS_SUCCESS;
  const PlacedGlyph glyph = GlyphOfShape(static_cast<unsigned>(index));
  const double em = EmInches(glyph);
  const double across = em * kDotUnitsPerInchAcross;
  const double down = em * kDotUnitsPerInchDown;
  // A dot is a closed path of one point stroked with round ends, which draws a filled circle
  // ("x y m h"): a sixth of the bytes of a circle's curves.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, kDotDiameterInches / em);
  for (const Dot& dot : GlyphDots(glyph)) {
    const double x = static_cast<double>(dot.x) / across;
    const double y = static_cast<double>(dot.y - Baseline(glyph)) / down;
    cairo_move_to(cr, x, y);
    cairo_close_path(cr);
  }
  cairo_stroke(cr);
  PrintState mode;
  mode.condensed = glyph.condensed;
  mode.emphasized = glyph.emphasized;
  extents->x_advance = CharacterAdvance(mode) / (em * kUnitsPerInchAcross);
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t InitFont(cairo_scaled_font_t*, cairo_t*, cairo_font_extents_t* extents) {
  // Seven rows of dots stand on the baseline and two hang below it: about an em in all.
  extents->ascent = 0.75;
  extents->descent = 0.25;
  extents->height = 1;
  extents->max_x_advance = 1;
  return CAIRO_STATUS_SUCCESS;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// `placement` with its origin at (0, 0) and its first printer line at 0: placements that draw
// the same then compare equal wherever they stand.
Placement AtOrigin(const Placement& placement) {
  Placement moved = placement;
  moved.left = 0;
  moved.top = 0;
  moved.origin_y = 0;
  if (moved.clip) {
    moved.clip->left -= placement.left;
    moved.clip->top -= placement.top;
  }
  for (PlacedGlyph& glyph : moved.glyphs) glyph.y -= placement.origin_y;
  return moved;
}

// Cells moved to the origin differ in the last bits of their sums: far below a printer dot.
bool Near(double a, double b) { return std::abs(a - b) < 1e-9; }

bool SameOutline(const std::optional<ClipOutline>& a, const std::optional<ClipOutline>& b) {
  if (!a || !b) return !a && !b;
  return Near(a->left, b->left) && Near(a->top, b->top) && Near(a->width, b->width) &&
         Near(a->height, b->height) && Near(a->corner_radius, b->corner_radius) &&
         a->ellipse == b->ellipse;
}

bool SameDrawing(const Placement& a, const Placement& b) {
  return a.scale == b.scale && SameOutline(a.clip, b.clip) && a.glyphs == b.glyphs;
}

class PdfWriter : public PageWriter {
 public:
  PdfWriter(PageSize size, ByteSink sink, const std::string& keywords, bool text_layer)
      : size_(size), text_layer_(text_layer), sink_(std::move(sink)) {
    surface_.reset(cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
          return static_cast<PdfWriter*>(closure)->Take(data, length) ? CAIRO_STATUS_SUCCESS
                                                                      : CAIRO_STATUS_WRITE_ERROR;
        },
        this, size.width * kPointsPerInch, size.height * kPointsPerInch));
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "quorvent-preview");
    if (!keywords.empty()) {
      cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_KEYWORDS, keywords.c_str());
    }
    cr_.reset(cairo_create(surface_.get()));
    face_.reset(cairo_user_font_face_create());
    cairo_user_font_face_set_init_func(face_.get(), InitFont);
    cairo_user_font_face_set_render_glyph_func(face_.get(), RenderGlyph);
    text_face_.reset(MakeTextLayerFace());
    cairo_scale(cr_.get(), kPointsPerInch, kPointsPerInch);
    cairo_set_source_rgb(cr_.get(), 0.10, 0.10, 0.16);
  }

  std::optional<std::string> WritePage(const Page& page) override {
    if (auto error = Start()) return error;
    DrawOutlines(cr_.get(), page);
    for (const Placement& placement : page.placements) Place(placement);
    cairo_show_page(cr_.get());
    return Status();
  }

  std::optional<std::string> Finish() override {
    cr_.reset();
    cairo_surface_finish(surface_.get());
    if (auto error = Status()) return error;
    if (auto error = Start()) return error;
    if (passing_) {
      // Printed at their actual size, or the labels miss their cells.
      if (const std::optional<std::string> update = scaling_.Update()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(update->data());
        if (!sink_(bytes, update->size())) return std::strerror(errno);
      }
      return std::nullopt;
    }
    std::optional<std::string> error = WriteCompactPdf(drawn_, sink_);
    drawn_.clear();
    return error;
  }

 private:
  // Keeps the library's bytes to write them again compactly, until there are too many: they are
  // then written as they come, but for the header, written already and as long.
  bool Take(const unsigned char* data, std::size_t size) {
    if (!passing_) {
      drawn_.append(reinterpret_cast<const char*>(data), size);
      if (drawn_.size() <= kCompactedAtMost) return true;
      passing_ = true;
      const std::string drawn = std::move(drawn_);
      drawn_ = std::string();
      // "%PDF-1.N\n", then the same binary comment.
      constexpr std::size_t kAfterVersion = 8;
      if (drawn.compare(kAfterVersion, kCompactPdfHeader.size() - kAfterVersion,
                        kCompactPdfHeader.substr(kAfterVersion)) != 0) {
        sink_error_ = "the PDF library wrote an unknown header";
        return false;
      }
      return Pass(reinterpret_cast<const unsigned char*>(drawn.data()), drawn.size());
    }
    return Pass(data, size);
  }

  bool Pass(const unsigned char* data, std::size_t size) {
    std::string_view out = scaling_.Pass(data, size);
    const std::size_t header =
        passed_ < kCompactPdfHeader.size() ? kCompactPdfHeader.size() - passed_ : 0;
    passed_ += size;
    out.remove_prefix(std::min(header, out.size()));
    if (out.empty() || sink_(reinterpret_cast<const unsigned char*>(out.data()), out.size()))
      return true;
    sink_error_ = std::strerror(errno);
    return false;
  }

  std::optional<std::string> Start() {
    if (started_) return std::nullopt;
    started_ = true;
    return WriteCompactPdfHeader(sink_);
  }

  std::optional<std::string> Status() {
    if (sink_error_) return sink_error_;
    cairo_status_t status = cairo_surface_status(surface_.get());
    if (status == CAIRO_STATUS_SUCCESS && cr_) status = cairo_status(cr_.get());
    if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
    return std::nullopt;
  }

  // A placement as a form drawn once for all its copies: the copies of a label (on a sheet, and
  // on one page after another of continuous paper) cost one "Do" each.
  void Place(const Placement& placement) {
    if (placement.glyphs.empty()) return;
    cairo_t* cr = cr_.get();
    cairo_save(cr);
    cairo_translate(cr, placement.left, placement.top);
    cairo_scale(cr, 1 / kPointsPerInch, 1 / kPointsPerInch);
    cairo_set_source_surface(cr, FormOf(placement), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // The form that draws `placement` with its origin at the form's, in points.
  cairo_surface_t* FormOf(const Placement& placement) {
    Placement drawing = AtOrigin(placement);
    for (const Form& form : forms_) {
      if (SameDrawing(form.drawing, drawing)) return form.surface.get();
    }
    // Bounded by the cell, or else by the page: bounds that lie within the page wherever the copy
    // stands, so that the PDF holds one form for every copy, not one cut to each copy's page.
    cairo_rectangle_t bounds{-placement.left, -placement.top, size_.width, size_.height};
    if (drawing.clip) {
      bounds = {drawing.clip->left, drawing.clip->top, drawing.clip->width, drawing.clip->height};
    }
    bounds = {bounds.x * kPointsPerInch, bounds.y * kPointsPerInch, bounds.width * kPointsPerInch,
              bounds.height * kPointsPerInch};
    SurfacePtr surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &bounds));
    {
      const ContextPtr cr(cairo_create(surface.get()));
      cairo_scale(cr.get(), kPointsPerInch, kPointsPerInch);
      cairo_set_source_rgb(cr.get(), 0.10, 0.10, 0.16);
      Show(cr.get(), drawing);
    }
    if (forms_.size() == kFormsKept) forms_.pop_back();
    forms_.push_front({std::move(drawing), std::move(surface)});
    return forms_.front().surface.get();
  }

  void Show(cairo_t* cr, const Placement& placement) {
    EnterPlacement(cr, placement);
    cairo_set_font_face(cr, face_.get());
    // One text run for each stretch of a line struck in one mode.
    const std::vector<PlacedGlyph>& glyphs = placement.glyphs;
    for (std::size_t start = 0, end; start < glyphs.size(); start = end) {
      const unsigned mode = GlyphShape(glyphs[start]) >> 8;
      for (end = start + 1;
           end < glyphs.size() && glyphs[end].y == glyphs[start].y &&
           glyphs[end].script == glyphs[start].script && GlyphShape(glyphs[end]) >> 8 == mode;
           ++end) {
      }
      cairo_set_font_size(cr, EmInches(glyphs[start]));
      ShowRun(cr, placement, start, end);
    }
    cairo_restore(cr);
    if (!text_layer_) return;
    // The text layer strikes nothing, so it needs no cut to the cell: each of its runs then
    // costs no outline of the cell in the file.
    Placement unclipped;
    unclipped.left = placement.left;
    unclipped.top = placement.top;
    unclipped.scale = placement.scale;
    EnterPlacement(cr, unclipped);
    ShowTextLayer(cr, placement);
    cairo_restore(cr);
  }

  // The dots as glyphs that stand for no text (an empty ActualText to a reader): the text comes
  // once, from the text layer.
  void ShowRun(cairo_t* cr, const Placement& placement, std::size_t start, std::size_t end) {
    run_.clear();
    for (std::size_t i = start; i < end; ++i) {
      const PlacedGlyph& glyph = placement.glyphs[i];
      const double y = 2 * (glyph.y - placement.origin_y) + HeadDrop(glyph) + Baseline(glyph);
      run_.push_back({GlyphShape(glyph), static_cast<double>(glyph.x) / kUnitsPerInchAcross,
                      y / kDotUnitsPerInchDown});
    }
    const cairo_text_cluster_t no_text{0, static_cast<int>(run_.size())};
    cairo_show_text_glyphs(cr, "", 0, run_.data(), static_cast<int>(run_.size()), &no_text, 1,
                           cairo_text_cluster_flags_t{});
  }

  // One run a printed line, as tall as the line, in a font that draws nothing.
  // Every line of the placement is as tall as the others: one call shows them all, and the PDF
  // still holds one run for each line.
  void ShowTextLayer(cairo_t* cr, const Placement& placement) {
    run_.clear();
    clusters_.clear();
    text_.clear();
    double height = 0;
    for (const TextLayerLine& line : TextLayerLines(placement)) {
      height = line.height;
      const double baseline = line.top + 0.8 * line.height;
      for (const TextLayerChar& c : line.chars) {
        const std::size_t before = text_.size();
        AppendUtf8(Cp437ToUnicode(c.code), text_);
        clusters_.push_back({static_cast<int>(text_.size() - before), 1});
        run_.push_back({TextLayerGlyph(c), c.x, baseline});
      }
    }
    if (run_.empty()) return;
    cairo_set_font_face(cr, text_face_.get());
    cairo_set_font_size(cr, height);
    cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), run_.data(),
                           static_cast<int>(run_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
  }

  struct Form {
    Placement drawing;  // at the origin (AtOrigin)
    SurfacePtr surface;
  };
  // A sheet holds the copies of a few labels at most; a job of distinct labels draws each once.
  static constexpr std::size_t kFormsKept = 8;

  PageSize size_;
  bool text_layer_;
  std::deque<Form> forms_;  // the latest first
  ByteSink sink_;
  std::string drawn_;  // the library's PDF, written again compactly once complete
  bool started_ = false;
  bool passing_ = false;    // the library's PDF is too large to write again: it is passed on
  std::size_t passed_ = 0;  // its bytes so far
  std::optional<std::string> sink_error_;
  PdfPrintScalingUpdate scaling_;
  SurfacePtr surface_;
  ContextPtr cr_;
  std::unique_ptr<cairo_font_face_t, FaceDeleter> face_;
  std::unique_ptr<cairo_font_face_t, FaceDeleter> text_face_;
  std::vector<cairo_glyph_t> run_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
};

}  // namespace

std::unique_ptr<PageWriter> MakePdfWriter(PageSize size, ByteSink sink, const std::string& keywords,
                                          bool text_layer) {
  return std::make_unique<PdfWriter>(size, std::move(sink), keywords, text_layer);
}

}  // namespace quorvent::sheets
