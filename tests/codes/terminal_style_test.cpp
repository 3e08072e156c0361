/*
 * Checks how a PC text attribute becomes a terminal style at each colour depth. StyleForAttribute
 * gives a colour index and flags, and TerminalColours turns the index back into a foreground and
 * background pair, so the first test goes through both. The others check the range of the indexes
 * and the flags that stand in for colour on a monochrome terminal.
 */
#include "codes/terminal_style.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvent {
namespace {

// Terminal colour numbers: 0 black, 1 red, 2 green, 4 blue, 7 white, +8 bright.
TEST(TerminalStyle, PcColoursBecomeTerminalColours) {
  // The attribute has the foreground in its low four bits, the background in the next three and
  // blink in the top bit. PC colours count blue as 1 and red as 4, terminals the other way round.
  // So 0x4E has background 4, which becomes 1, and foreground 14 = 8 + 4 + 2, which becomes 8 + 1
  // + 2 = 11.
  const struct {
    std::uint8_t attribute;
    ColourDepth depth;
    int foreground, background;
    bool bold, blink;
  } cases[] = {
      {0x1F, ColourDepth::kSixteen, 15, 4, false, false},  // white on blue, the menu
      {0x12, ColourDepth::kSixteen, 2, 4, false, false},   // green on blue
      {0x07, ColourDepth::kSixteen, 7, 0, false, false},
      {0x4E, ColourDepth::kSixteen, 11, 1, false, false},  // yellow on red
      {0x9F, ColourDepth::kSixteen, 15, 4, false, true},   // blinking white on blue
      {0x1F, ColourDepth::kEight, 7, 4, true, false},      // bright as bold
      {0x31, ColourDepth::kEight, 4, 6, false, false},     // blue on cyan
      {0x68, ColourDepth::kEight, 0, 3, true, false},      // dark grey on brown
  };
  for (const auto& c : cases) {
    const CellStyle style = StyleForAttribute(c.attribute, c.depth);
    EXPECT_EQ(TerminalColours(style.colour_index, c.depth),
              std::make_pair(c.foreground, c.background))
        << std::hex << int(c.attribute);
    EXPECT_EQ(style.bold, c.bold) << std::hex << int(c.attribute);
    EXPECT_EQ(style.blink, c.blink) << std::hex << int(c.attribute);
  }
}

TEST(TerminalStyle, CombinationsFitTheirCountAndNormalColoursAreZero) {
  for (ColourDepth depth : {ColourDepth::kSixteen, ColourDepth::kEight}) {
    std::set<int> indexes;
    // Stops at 127 to leave out the blink bit, which is a flag of its own.
    for (int attribute = 0; attribute < 128; ++attribute) {
      const int index = StyleForAttribute(static_cast<std::uint8_t>(attribute), depth).colour_index;
      ASSERT_GE(index, 0);
      ASSERT_LT(index, ColourCount(depth));
      indexes.insert(index);
    }
    // With the range checks above, this proves that the indexes fill 0 to ColourCount - 1 without
    // a gap.
    EXPECT_EQ(static_cast<int>(indexes.size()), ColourCount(depth));
    EXPECT_EQ(StyleForAttribute(0x07, depth).colour_index, 0);
  }
}

TEST(TerminalStyle, MonochromeShowsBackgroundsReversed) {
  EXPECT_TRUE(StyleForAttribute(0x12, ColourDepth::kMonochrome).reverse);
  EXPECT_FALSE(StyleForAttribute(0x07, ColourDepth::kMonochrome).reverse);
  EXPECT_TRUE(StyleForAttribute(0x0F, ColourDepth::kMonochrome).bold);
  EXPECT_TRUE(StyleForAttribute(0x87, ColourDepth::kMonochrome).blink);
}

}  // namespace
}  // namespace quorvent
