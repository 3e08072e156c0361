// Continuous paper and label sheets: which glyphs go on which page, and where.
#include "sheets/paper_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "sheets/dots.h"
#include "sheets/label_fit.h"

namespace quorvent::sheets {

namespace {

constexpr double kPointsPerInch = 72;
// How far a dot's ink reaches past its centre, in dot units down (rounded up).
constexpr std::int64_t kDotReachDown = 4;
// Notes about labels cut at their cell's edge, before they are only counted.
constexpr int kCutNotes = 10;

std::string PagesRefusal() {
  return "the stream fills more than the " + std::to_string(kMaxPages) + " pages a preview draws";
}

class ContinuousLayout : public PaperLayout {
 public:
  ContinuousLayout(const ContinuousPaper& paper, PageOut out) : paper_(paper), out_(out) {
    geometry_.line_width = kPrinterLineWidth;
    geometry_.page_length =
        std::max<std::int64_t>(1, std::llround(paper.page_length * kUnitsPerInchDown));
    geometry_.top_of_form = std::llround(paper.margin * kUnitsPerInchDown);
  }

  PaperGeometry geometry() const override { return geometry_; }
  PageSize page_size() const override {
    return {paper_.width, static_cast<double>(geometry_.page_length) / kUnitsPerInchDown};
  }

  std::optional<std::string> Take(const std::vector<PlacedGlyph>& glyphs,
                                  const std::vector<RunStart>&) override {
    const std::int64_t length = geometry_.page_length;
    // Characters that start beyond the paper's right edge leave nothing on it.
    const double right = (paper_.width - paper_.margin) * kUnitsPerInchAcross;
    for (const PlacedGlyph& glyph : glyphs) {
      if (static_cast<double>(glyph.x) >= right) continue;
      if (glyph.y / length >= kMaxPages) return PagesRefusal();
      while (glyph.y / length > page_) {
        if (auto error = Flush()) return error;
      }
      current_.push_back(glyph);
      // A character near the perforation has dots on the next page too.
      if (2 * glyph.y + GlyphDotBox(glyph).bottom + kDotReachDown >= 2 * (page_ + 1) * length)
        carry_.push_back(glyph);
    }
    return std::nullopt;
  }

  const std::vector<SmallerLabel>& smaller_labels() const override { return none_; }

  std::optional<std::string> Finish() override {
    if (current_.empty()) return std::nullopt;
    return Flush();
  }

 private:
  std::optional<std::string> Flush() {
    Page page;
    page.placements.push_back(
        {paper_.margin, 0, 1, page_ * geometry_.page_length, std::nullopt, std::move(current_)});
    if (auto error = out_(page)) return error;
    current_.clear();
    current_.swap(carry_);
    ++page_;
    return std::nullopt;
  }

  ContinuousPaper paper_;
  PageOut out_;
  PaperGeometry geometry_;
  std::int64_t page_ = 0;
  std::vector<PlacedGlyph> current_;  // the glyphs with dots on page_
  std::vector<PlacedGlyph> carry_;    // those of them with dots on the next page too
  std::vector<SmallerLabel> none_;
};

// The outline of `cell` (from 0) of a sheet, calibration applied, in inches on the page.
ClipOutline CellOutline(const LabelSheets& sheets, std::int64_t cell) {
  const LabelTemplate& sheet = sheets.sheet;
  const SheetPoint corner = sheet.cells[static_cast<std::size_t>(cell)];
  const double scale = sheets.scale / kPointsPerInch;
  return {sheets.offset_x + corner.x * scale, sheets.offset_y + corner.y * scale,
          sheet.label_width * scale,          sheet.label_height * scale,
          sheet.corner_radius * scale,        sheet.outline == LabelOutline::kEllipse};
}

class SheetLayout : public PaperLayout {
 public:
  SheetLayout(const LabelSheets& sheets, PageOut out, NoteOut note)
      : sheets_(sheets), out_(out), note_(note) {
    geometry_.line_width = kPrinterLineWidth;
    geometry_.page_length = std::max<std::int64_t>(1, sheets.pitch);
    geometry_.top_of_form = 0;
    geometry_.pages_follow_runs = true;
    const LabelArea area = LabelPrintArea();
    const LabelTemplate& sheet = sheets_.sheet;
    // The area is fitted with a dot's width to spare, so that no dot of its edge is cut, and
    // within the template's safe margin, where a cut label's edge may fall.
    const double margin = 2 * sheet.markup_margin / kPointsPerInch;
    const double width = std::max(sheet.label_width / kPointsPerInch - margin, 0.01);
    const double height = std::max(sheet.label_height / kPointsPerInch - margin, 0.01);
    scale_ = std::min({1.0, width / (area.width + 2 * kDotDiameterInches),
                       height / (area.height + 2 * kDotDiameterInches)});
    if (scale_ < 1) {
      char text[240];
      std::snprintf(text, sizeof text,
                    "the labels of %s are %s, too small for the label's print area of %.4g x "
                    "%.4g in within their safe margin of %.3g in: each label is drawn at %d%% of "
                    "its size",
                    sheet.Name().c_str(), LabelSizeText(sheet).c_str(), area.width, area.height,
                    sheet.markup_margin / kPointsPerInch,
                    static_cast<int>(std::floor(scale_ * 100)));
      note_(text);
    }
    centre_x_ = area.left + area.width / 2;
    centre_y_ = area.top + area.height / 2;
  }

  PaperGeometry geometry() const override { return geometry_; }
  PageSize page_size() const override {
    return {sheets_.sheet.paper_width / kPointsPerInch,
            sheets_.sheet.paper_height / kPointsPerInch};
  }
  const std::vector<SmallerLabel>& smaller_labels() const override { return smaller_; }

  std::optional<std::string> Take(const std::vector<PlacedGlyph>& glyphs,
                                  const std::vector<RunStart>& starts) override {
    std::size_t next = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      for (; next < starts.size() && starts[next].glyph_index <= i; ++next) Restart(starts[next]);
      if (auto error = Place(glyphs[i])) return error;
    }
    for (; next < starts.size(); ++next) Restart(starts[next]);
    return std::nullopt;
  }

  std::optional<std::string> Finish() override {
    FinishLabel();
    if (cut_labels_ > kCutNotes) {
      note_(std::to_string(cut_labels_ - kCutNotes) + " more labels do not fit their cells either");
    }
    if (page_.Empty()) return std::nullopt;
    return Flush();
  }

 private:
  // A stream of labels goes one label a cell, each from its own first code however tall it is;
  // a stream without them, one label every pitch of paper feed.
  std::int64_t SlotOf(std::int64_t y) const {
    if (by_label_) return base_slot_;
    return base_slot_ + (y - base_y_) / geometry_.page_length;
  }

  // A new run, label or form starts on the line it starts on: in the next slot, or in the slot
  // that line is in when that slot is still empty. A form feed always goes on to the next slot.
  void Restart(const RunStart& start) {
    const std::int64_t slot = SlotOf(start.y);
    if (start.kind == StartKind::kFormFeed) {
      if (!by_label_) return;  // counted by the paper it feeds
      base_slot_ = slot + 1;
    } else {
      base_slot_ = slot == last_slot_ ? slot + 1 : slot;
      by_label_ = start.kind == StartKind::kLabel;
    }
    base_y_ = start.y;
  }

  // The cell of the sheets that the label of `slot` goes into, counted from 0 over all sheets.
  std::int64_t CellOf(std::int64_t slot) const {
    const std::vector<std::int64_t>& cells = sheets_.cells;
    if (cells.empty()) return slot + sheets_.first_cell - 1;
    if (slot < static_cast<std::int64_t>(cells.size()))
      return cells[static_cast<std::size_t>(slot)];
    return cells.back() + 1 + slot - static_cast<std::int64_t>(cells.size());
  }

  std::optional<std::string> Place(const PlacedGlyph& glyph) {
    const std::int64_t slot = SlotOf(glyph.y);
    const std::int64_t per_sheet = static_cast<std::int64_t>(sheets_.sheet.cells.size());
    const std::int64_t cell = CellOf(slot);
    if (cell / per_sheet >= kMaxPages) return PagesRefusal();
    if (slot != last_slot_) FinishLabel();
    while (cell / per_sheet > sheet_) {
      if (auto error = Flush()) return error;
    }
    if (slot != last_slot_) {
      last_slot_ = slot;
      label_ = {++labels_ - 1, cell / per_sheet, static_cast<int>(cell % per_sheet), 100};
      open_ = true;
      fits_ = true;
      ink_ = InkBox{};
      page_.placements.push_back(PlacementFor(cell % per_sheet));
      page_.placements.back().origin_y = base_y_ + (slot - base_slot_) * geometry_.page_length;
    }
    Placement& placement = page_.placements.back();
    if (fits_ && !GlyphFits(placement, glyph)) fits_ = false;
    ink_.Add(glyph, placement.origin_y);
    placement.glyphs.push_back(glyph);
    return std::nullopt;
  }

  // Once a label is complete: one whose ink leaves its cell is drawn smaller, whole within the
  // cell's safe margin; only when even that cannot be is its ink cut at the cell's edge.
  void FinishLabel() {
    if (!open_) return;
    open_ = false;
    if (fits_) return;
    Placement& placement = page_.placements.back();
    const double normal = placement.scale;
    ClipOutline area = *placement.clip;
    const double margin = std::min({sheets_.sheet.markup_margin / kPointsPerInch * sheets_.scale,
                                    area.width / 4, area.height / 4});
    area.left += margin;
    area.top += margin;
    area.width -= 2 * margin;
    area.height -= 2 * margin;
    const bool whole = FitPlacement(placement, ink_, area);
    label_.percent = static_cast<int>(std::floor(placement.scale / normal * 100));
    smaller_.push_back(label_);
    if (!whole && ++cut_labels_ <= kCutNotes) {
      note_("label " + std::to_string(label_.label + 1) + " (sheet " +
            std::to_string(label_.sheet + 1) + ", cell " + std::to_string(label_.cell + 1) +
            ") does not fit its cell: the ink outside it is cut off");
    }
  }

  Placement PlacementFor(std::int64_t cell) const {
    const ClipOutline clip = CellOutline(sheets_, cell);
    Placement placement;
    placement.scale = scale_ * sheets_.scale;
    placement.left = clip.left + clip.width / 2 - placement.scale * centre_x_;
    placement.top = clip.top + clip.height / 2 - placement.scale * centre_y_;
    placement.clip = clip;
    return placement;
  }

  std::optional<std::string> Flush() {
    if (sheets_.outlines) {
      for (std::size_t cell = 0; cell < sheets_.sheet.cells.size(); ++cell)
        page_.outlines.push_back(*PlacementFor(static_cast<std::int64_t>(cell)).clip);
    }
    if (auto error = out_(page_)) return error;
    page_ = Page{};
    ++sheet_;
    return std::nullopt;
  }

  LabelSheets sheets_;
  PageOut out_;
  NoteOut note_;
  PaperGeometry geometry_;
  double scale_ = 1;
  double centre_x_ = 0, centre_y_ = 0;
  // Slots are counted from base_slot_, which starts on line base_y_; by_label_ while the
  // stream's labels are marked by their first codes.
  std::int64_t base_slot_ = 0;
  std::int64_t base_y_ = 0;
  bool by_label_ = false;
  std::int64_t last_slot_ = -1;  // the slot of the last glyph placed
  // The label of that slot: where it is, whether it is still being struck, whether its ink fits
  // its cell so far, and the box around its ink.
  SmallerLabel label_;
  std::int64_t labels_ = 0;
  bool open_ = false;
  bool fits_ = true;
  InkBox ink_;
  std::vector<SmallerLabel> smaller_;
  int cut_labels_ = 0;
  std::int64_t sheet_ = 0;
  Page page_;  // the labels of sheet_, one placement per label
};

}  // namespace

LabelArea LabelPrintArea() {
  // Line 2 holds the first frame rule, one line of 14/216 inch below the top of form; line 39
  // the closing one, after 13 lines of 14/216 and 25 of 15/216. Both are struck in condensed
  // subscript, so their dots lie the same way below their lines.
  constexpr std::int64_t kFirstRuleLine = 14, kClosingRuleLine = 13 * 14 + 25 * 15;
  auto rule_dots = [](std::int64_t line) {
    const PlacedGlyph rule{0, line, '-', true, false, Script::kSubscript};
    return static_cast<double>(2 * line + GlyphDotBox(rule).top) / kDotUnitsPerInchDown;
  };
  // Across, the frame's ink: from the dots of its first column (a rule's hyphen or a side's
  // bar) to those of its 44th, which stand in from the edges of their character cells.
  constexpr std::int64_t kLastFrameColumn = 43 * kCondensedAdvance;
  auto frame_box = [](std::uint8_t code) {
    return GlyphDotBox(PlacedGlyph{0, 0, code, true, false, Script::kSubscript});
  };
  const std::int64_t left = std::min(frame_box('-').left, frame_box('|').left);
  const std::int64_t right = std::max(frame_box('-').right, frame_box('|').right) +
                             kDotUnitsPerInchAcross * kLastFrameColumn / kUnitsPerInchAcross;
  const double top = rule_dots(kFirstRuleLine);
  return {static_cast<double>(left) / kDotUnitsPerInchAcross, top,
          static_cast<double>(right - left) / kDotUnitsPerInchAcross,
          rule_dots(kClosingRuleLine) - top};
}

namespace {

constexpr double kMillimetresPerInch = 25.4;

// A line of printer characters at (`left`, `top`) inches, drawn `scale` times their size.
Placement TextAt(const std::string& text, double left, double top, double scale) {
  Placement placement;
  placement.left = left;
  placement.top = top;
  placement.scale = scale;
  for (std::size_t i = 0; i < text.size(); ++i) {
    placement.glyphs.push_back(
        {static_cast<std::int64_t>(i) * kNormalAdvance, 0, static_cast<std::uint8_t>(text[i])});
  }
  return placement;
}

double TextWidth(const std::string& text, double scale) {
  return scale * static_cast<double>(text.size() * kNormalAdvance) / kUnitsPerInchAcross;
}

// A tick of the ruler: a rectangle of no width or no height is stroked as a line.
ClipOutline Tick(double left, double top, double width, double height) {
  return {left, top, width, height, 0, false};
}

// Ticks every millimetre along the paper's four edges, longer every 5 and 10, numbered in
// centimetres along the top and the left edge.
void AddRulers(Page& page, PageSize size) {
  const double mm = 1 / kMillimetresPerInch;
  for (int at = 0; at * mm <= size.width; ++at) {
    const double length = (at % 10 == 0 ? 5 : at % 5 == 0 ? 3.5 : 2) * mm, x = at * mm;
    page.outlines.push_back(Tick(x, 0, 0, length));
    page.outlines.push_back(Tick(x, size.height - length, 0, length));
    if (at % 10 == 0 && at > 0)
      page.placements.push_back(TextAt(std::to_string(at / 10), x + mm, 3 * mm, 1));
  }
  for (int at = 0; at * mm <= size.height; ++at) {
    const double length = (at % 10 == 0 ? 5 : at % 5 == 0 ? 3.5 : 2) * mm, y = at * mm;
    page.outlines.push_back(Tick(0, y, length, 0));
    page.outlines.push_back(Tick(size.width - length, y, length, 0));
    if (at % 10 == 0 && at > 0)
      page.placements.push_back(TextAt(std::to_string(at / 10), 6 * mm, y - 2 * mm, 1));
  }
}

}  // namespace

Page AlignmentSheet(const LabelSheets& sheets) {
  Page page;
  const LabelTemplate& sheet = sheets.sheet;
  for (std::size_t cell = 0; cell < sheet.cells.size(); ++cell) {
    const ClipOutline outline = CellOutline(sheets, static_cast<std::int64_t>(cell));
    page.outlines.push_back(outline);
    // The cell's number, twice the size of print, in its middle.
    const std::string number = std::to_string(cell + 1);
    const double scale = 2 * sheets.scale;
    page.placements.push_back(TextAt(number,
                                     outline.left + (outline.width - TextWidth(number, scale)) / 2,
                                     outline.top + outline.height / 2 - scale / 12, scale));
  }
  AddRulers(page, {sheet.paper_width / kPointsPerInch, sheet.paper_height / kPointsPerInch});
  return page;
}

std::unique_ptr<PaperLayout> MakeContinuousLayout(const ContinuousPaper& paper, PageOut out) {
  return std::make_unique<ContinuousLayout>(paper, std::move(out));
}

std::unique_ptr<PaperLayout> MakeSheetLayout(const LabelSheets& sheets, PageOut out, NoteOut note) {
  return std::make_unique<SheetLayout>(sheets, std::move(out), std::move(note));
}

}  // namespace quorvent::sheets
