// The sample diskette's label drawn end to end: where its lines and characters land, checked by
// position so that anti-aliasing at the dot edges does not matter.
#include "sheets/sample_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sheets/dot_font.h"
#include "sheets/interpreter.h"
#include "sheets/paper_layout.h"
#include "sheets/render.h"

namespace quorvent::sheets {
namespace {

using testing::SampleLabelLines;
using testing::SampleLabelStream;

constexpr int kLines = 44;

// Where line `line` (from 1) starts: the first 13 line ends move 14/216 inch, the rest 15/216.
std::int64_t LineTop(int line, std::int64_t top_of_form) {
  const int close = std::min(line - 1, 13);
  return top_of_form + 14 * close + 15 * (line - 1 - close);
}

// What one printed cell of the label should look like on paper.
struct Cell {
  int line;
  std::int64_t x;  // printer units across
  char code;
  bool condensed;
};

// The label's characters by line and column, from its lines with the control codes taken out:
// they take no room on the paper. Only line 13, the disk name, is in normal pitch.
std::vector<Cell> ExpectedCells() {
  std::vector<Cell> cells;
  const std::vector<std::string> lines = SampleLabelLines();
  for (int line = 1; line <= kLines; ++line) {
    std::string text = lines[line - 1];
    for (const std::string code : {"\x1B"
                                   "3\x0E",
                                   "\x1B"
                                   "3\x0F",
                                   "\x1BS\x01", "\x0F", "\x1BT", "\x12",
                                   "\x1B"
                                   "E",
                                   "\x1B"
                                   "F"}) {
      for (std::size_t at; (at = text.find(code)) != std::string::npos;)
        text.erase(at, code.size());
    }
    const bool condensed = line != 13;
    for (std::size_t column = 0; column < text.size(); ++column) {
      const std::int64_t x = static_cast<std::int64_t>(column) * (condensed ? 7 : 12);
      cells.push_back({line, x, text[column], condensed});
    }
  }
  return cells;
}

ContinuousPaper SmallPaper() { return {3.25, 3.75, 0.25}; }

PaperGeometry SmallGeometry() {
  return MakeContinuousLayout(SmallPaper(), [](const Page&) { return std::nullopt; })->geometry();
}

TEST(SampleLabel, LinesAndCellsLandWhereTheLabelPutsThem) {
  EscpInterpreter printer(SmallGeometry());
  printer.Feed(SampleLabelStream());
  const std::int64_t top = SmallGeometry().top_of_form;

  EXPECT_EQ(printer.state().y, LineTop(kLines + 1, top));
  EXPECT_EQ(printer.state().x, 0);
  std::vector<PlacedGlyph> expected;
  for (const Cell& cell : ExpectedCells()) {
    if (cell.code == ' ') continue;
    const bool name = cell.line == 13;
    expected.push_back({cell.x, LineTop(cell.line, top), static_cast<std::uint8_t>(cell.code),
                        cell.condensed, name, name ? Script::kNone : Script::kSubscript});
  }
  ASSERT_EQ(printer.glyphs().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(printer.glyphs()[i], expected[i]) << "glyph " << i << " '" << expected[i].code << "'";

  // Spot checks in the label's own terms.
  const std::vector<PlacedGlyph>& glyphs = printer.glyphs();
  auto first_on_line = [&](int line) {
    for (const PlacedGlyph& glyph : glyphs)
      if (glyph.y == LineTop(line, top)) return glyph;
    return PlacedGlyph{};
  };
  EXPECT_EQ(first_on_line(13).x, 6 * 12);  // ACCOUNTS DISK after 6 normal spaces
  EXPECT_EQ(first_on_line(14).x, 10 * 7);  // the comment after 10 condensed spaces
  EXPECT_EQ(first_on_line(39).code, '-');  // the closing frame rule
  EXPECT_EQ(first_on_line(39).y, top + 13 * 14 + 25 * 15);
}

class SampleLabelPicture : public ::testing::Test {
 protected:
  static constexpr double kDpi = 300;
  // Edges are judged where a pixel is more ink than paper, so a soft edge moves them by at most
  // about half a pixel; one and a half is allowed.
  static constexpr double kTolerance = 1.5;

  void SetUp() override { surface_ = Draw(SampleLabelStream()); }

  static SurfacePtr Draw(const std::vector<std::uint8_t>& stream) {
    std::vector<Page> pages;
    const auto layout = MakeContinuousLayout(SmallPaper(), [&](const Page& page) {
      pages.push_back(page);
      return std::nullopt;
    });
    EscpInterpreter printer(layout->geometry());
    printer.Feed(stream);
    EXPECT_EQ(layout->Take(printer.glyphs(), printer.run_starts()), std::nullopt);
    EXPECT_EQ(layout->Finish(), std::nullopt);
    std::string error;
    SurfacePtr surface = DrawPages(pages, layout->page_size(), kDpi, error);
    EXPECT_TRUE(surface) << error;
    return surface;
  }

  int Width() const { return cairo_image_surface_get_width(surface_.get()); }
  int Height() const { return cairo_image_surface_get_height(surface_.get()); }

  bool Ink(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + 4 * x, 4);
    // Dark ink: every channel well below the white paper and the grey perforation.
    return ((pixel >> 16) & 0xFF) < 128 && ((pixel >> 8) & 0xFF) < 128 && (pixel & 0xFF) < 128;
  }

  struct Box {
    double left, top, right, bottom;
  };

  // Where a cell's ink must reach, in pixels, from the look of the print: glyph columns 1/120
  // inch apart condensed and 1/60 inch at 10 pitch, the first one pitch in from the cell's edge;
  // rows 1/72 inch apart, or 1/144 inch in the lower half of the head for subscript; a dot's
  // radius beyond the outermost dot centres, and emphasis 1/120 inch further right.
  static Box ExpectedInk(const Cell& cell) {
    const ContinuousPaper paper = SmallPaper();
    const Glyph& glyph = GlyphFor(static_cast<std::uint8_t>(cell.code));
    int first_row = kGlyphRows, last_row = -1, first_column = kGlyphColumns, last_column = -1;
    for (int row = 0; row < kGlyphRows; ++row) {
      for (int column = 0; column < kGlyphColumns; ++column) {
        if (!glyph.Dot(row, column)) continue;
        first_row = std::min(first_row, row);
        last_row = std::max(last_row, row);
        first_column = std::min(first_column, column);
        last_column = std::max(last_column, column);
      }
    }
    const bool name = cell.line == 13;
    const double column_pitch = cell.condensed ? 1.0 / 120 : 1.0 / 60;
    const double cell_left = paper.margin + cell.x / 120.0 + column_pitch;
    const double line_top = LineTop(cell.line, SmallGeometry().top_of_form) / 216.0;
    const double row_pitch = name ? 1.0 / 72 : 1.0 / 144;
    const double head_top = name ? line_top : line_top + 12.0 / 216;
    const double radius = kDotDiameterInches / 2;
    return {(cell_left + first_column * column_pitch - radius) * kDpi,
            (head_top + first_row * row_pitch - radius) * kDpi,
            (cell_left + last_column * column_pitch + radius + (name ? 1.0 / 120 : 0)) * kDpi,
            (head_top + last_row * row_pitch + radius) * kDpi};
  }

  // The bounding box of the ink within `area`, in pixel edges; left > right when there is none.
  Box InkWithin(const Box& area) const {
    Box found{1e9, 1e9, -1e9, -1e9};
    for (int y = std::max(0, static_cast<int>(area.top)); y < std::min<int>(Height(), area.bottom);
         ++y) {
      for (int x = std::max(0, static_cast<int>(area.left)); x < std::min<int>(Width(), area.right);
           ++x) {
        if (!Ink(x, y)) continue;
        found = {std::min<double>(found.left, x), std::min<double>(found.top, y),
                 std::max<double>(found.right, x + 1), std::max<double>(found.bottom, y + 1)};
      }
    }
    return found;
  }

  SurfacePtr surface_;
};

TEST_F(SampleLabelPicture, EveryCharacterInksWhereItsDotsBelongAndNothingElseIsInked) {
  std::vector<std::vector<bool>> covered(Height(), std::vector<bool>(Width(), false));
  const std::vector<Cell> cells = ExpectedCells();
  // The frame's bars run on into the bars of the lines above and below, so where they meet
  // there is no edge to measure.
  auto bar_at = [&](int line, std::int64_t x) {
    return std::any_of(cells.begin(), cells.end(), [&](const Cell& other) {
      return other.line == line && other.x == x && other.code == '|';
    });
  };
  for (const Cell& cell : cells) {
    if (cell.code == ' ') continue;
    const Box expected = ExpectedInk(cell);
    // Just wider than the tolerance: the gap to the next condensed character is about 3 pixels.
    const Box search{expected.left - 2, expected.top - 2, expected.right + 2, expected.bottom + 2};
    const Box ink = InkWithin(search);
    const std::string where = std::string("'") + cell.code + "' on line " +
                              std::to_string(cell.line) + " at x " + std::to_string(cell.x);
    ASSERT_LT(ink.left, ink.right) << "no ink for " << where;
    EXPECT_NEAR(ink.left, expected.left, kTolerance) << where;
    EXPECT_NEAR(ink.right, expected.right, kTolerance) << where;
    if (!(cell.code == '|' && bar_at(cell.line - 1, cell.x))) {
      EXPECT_NEAR(ink.top, expected.top, kTolerance) << where;
    }
    if (!(cell.code == '|' && bar_at(cell.line + 1, cell.x))) {
      EXPECT_NEAR(ink.bottom, expected.bottom, kTolerance) << where;
    }
    for (int y = std::max(0, static_cast<int>(search.top));
         y < std::min<int>(Height(), search.bottom); ++y)
      for (int x = std::max(0, static_cast<int>(search.left));
           x < std::min<int>(Width(), search.right); ++x)
        covered[y][x] = true;
  }
  int stray = 0;
  for (int y = 0; y < Height(); ++y)
    for (int x = 0; x < Width(); ++x) stray += Ink(x, y) && !covered[y][x];
  EXPECT_EQ(stray, 0) << "ink outside every character's place";
}

TEST_F(SampleLabelPicture, TheDiskNameIsStruckTwice) {
  // Emphasized dots are struck again 1/120 inch to the right: the same name drawn without
  // emphasis leaves clearly less ink.
  auto ink_of_name = [&] {
    int ink = 0;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        const double line13 = LineTop(13, SmallGeometry().top_of_form) / 216.0 * kDpi;
        ink += y >= line13 - 3 && y < line13 + 0.12 * kDpi && Ink(x, y);
      }
    return ink;
  };
  const int bold = ink_of_name();
  std::vector<std::uint8_t> stream = SampleLabelStream();
  const std::string emphasize =
      "\x1B"
      "E";
  auto at = std::search(stream.begin(), stream.end(), emphasize.begin(), emphasize.end());
  ASSERT_NE(at, stream.end());
  at[1] = 'F';
  surface_ = Draw(stream);
  ASSERT_TRUE(surface_);
  EXPECT_GT(bold, ink_of_name() * 5 / 4);
}

}  // namespace
}  // namespace quorvent::sheets
