/*
 * Checks the character pictures and where their dots land on paper. The tests up to the joining of
 * box lines read the pictures straight from GlyphFor, one per byte code, and look for missing,
 * copied or badly spaced art. The tests after that go through GlyphDots, which turns a struck
 * character with its position and mode into dot coordinates. Those coordinates are finer than the
 * printer's own units: two to a unit both across and down.
 */
#include "sheets/dot_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "sheets/dots.h"

namespace quorvent::sheets {
namespace {

TEST(DotFont, EveryPrintableCharacterHasDotsAndBlanksHaveNone) {
  for (int code = 0; code < 256; ++code) {
    // The comparison works both ways, so a stray dot in a blank fails just as a missing picture
    // does.
    const bool blank = code <= 0x20 || code == 0x7F || code == 0xFF;
    EXPECT_EQ(GlyphFor(static_cast<std::uint8_t>(code)).Empty(), blank) << "code " << code;
  }
}

TEST(DotFont, NoTwoCharactersShareAPicture) {
  // A copied row of art would make two characters print alike.
  std::map<std::array<std::uint8_t, kGlyphRows>, int> seen;
  for (int code = 0x21; code < 0xFF; ++code) {
    // The box-drawing bar is the text bar; each joins the next line's.
    if (code == 0x7F || code == 0xB3) continue;
    // On a duplicate, emplace keeps the earlier entry, so it->second names the character whose
    // picture came first.
    const auto [it, fresh] = seen.emplace(GlyphFor(static_cast<std::uint8_t>(code)).rows, code);
    EXPECT_TRUE(fresh) << "code " << code << " looks like code " << it->second;
  }
}

TEST(DotFont, LettersLeaveTheLastColumnForTheGapAndBoxesJoin) {
  for (int code = 0x21; code < 0x7F; ++code) {
    const Glyph& glyph = GlyphFor(static_cast<std::uint8_t>(code));
    for (int row = 0; row < kGlyphRows; ++row)
      EXPECT_FALSE(glyph.Dot(row, kGlyphColumns - 1)) << "code " << code << " row " << row;
  }
  // A horizontal rule and a vertical one reach both edges of the cell.
  const Glyph& rule = GlyphFor(0xC4);
  EXPECT_TRUE(rule.Dot(4, 0) && rule.Dot(4, kGlyphColumns - 1));
  const Glyph& bar = GlyphFor(0xB3);
  EXPECT_TRUE(bar.Dot(0, 2) && bar.Dot(kGlyphRows - 1, 2));
}

TEST(GlyphDots, PlacesTheMatrixByPitchScriptAndEmphasis) {
  // '.' has dots in columns 1 and 2 of rows 5 and 6.
  const PlacedGlyph base{10, 20, '.', false, false, Script::kNone};
  std::vector<Dot> normal = GlyphDots(base);
  // Across, 2 x 10 + 4 + 4 x column gives 28 and 32; down, 2 x 20 + 6 x row gives 70 and 76. The
  // vectors are compared in order, top row first.
  EXPECT_EQ(normal, (std::vector<Dot>{{28, 70}, {32, 70}, {28, 76}, {32, 76}}));

  PlacedGlyph condensed = base;
  condensed.condensed = true;
  EXPECT_EQ(GlyphDots(condensed), (std::vector<Dot>{{24, 70}, {26, 70}, {24, 76}, {26, 76}}));

  PlacedGlyph superscript = base;
  superscript.script = Script::kSuperscript;
  // Script halves the row pitch to 3: 40 + 3 x 5 = 55. A subscript starts 24 lower, at 79, and the
  // columns stay put.
  EXPECT_EQ(GlyphDots(superscript), (std::vector<Dot>{{28, 55}, {32, 55}, {28, 58}, {32, 58}}));
  PlacedGlyph subscript = base;
  subscript.script = Script::kSubscript;
  EXPECT_EQ(GlyphDots(subscript), (std::vector<Dot>{{28, 79}, {32, 79}, {28, 82}, {32, 82}}));

  PlacedGlyph emphasized = base;
  emphasized.emphasized = true;
  std::vector<Dot> doubled = GlyphDots(emphasized);
  for (const Dot& dot : normal) {
    EXPECT_NE(std::find(doubled.begin(), doubled.end(), dot), doubled.end());
    EXPECT_NE(std::find(doubled.begin(), doubled.end(), Dot{dot.x + 2, dot.y}), doubled.end());
  }
  // The second strike falls 2 units to the right, between columns that are 4 apart, so no dots
  // coincide and 4 become 8. The size also rules out extra dots.
  EXPECT_EQ(doubled.size(), 2 * normal.size());
}

TEST(GlyphDots, ScriptCharactersStayInTheirHalfOfTheLine) {
  for (int code = 0x21; code < 0x7F; ++code) {
    for (Script script : {Script::kSuperscript, Script::kSubscript}) {
      // With the head at y = 0, each dot's y is its offset within the line.
      const PlacedGlyph glyph{0, 0, static_cast<std::uint8_t>(code), true, false, script};
      for (const Dot& dot : GlyphDots(glyph)) {
        // The head covers 24/216 inch, 48 dot units; each half is 24 of them.
        const std::int64_t top = script == Script::kSuperscript ? 0 : 24;
        EXPECT_GE(dot.y, top) << "code " << code;
        EXPECT_LE(dot.y, top + 24) << "code " << code;
      }
    }
  }
}

}  // namespace
}  // namespace quorvent::sheets
