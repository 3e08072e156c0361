/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions. Going to Unicode,
 * all 256 bytes are tested for a drawable glyph, then some of them against exact values. The way
 * back is narrower: it takes characters that can be typed and gives no value for others. The last
 * test covers the letters that replace frame characters.
 */
#include "codes/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvent {
namespace {

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7f) << "byte " << byte << " is drawn as a control";
    seen.insert(glyph);
  }
  // Only NUL and the space share their glyph: both are blank on the PC screen.
  EXPECT_EQ(seen.size(), 255u) << "two bytes share a glyph";
  EXPECT_EQ(Cp437ToUnicode(0), Cp437ToUnicode(' '));
  for (int byte = 0x20; byte < 0x7f; ++byte) EXPECT_EQ(Cp437ToUnicode(byte), char32_t(byte));
}

TEST(Cp437, ControlCodesAndUpperHalfShowTheirPictures) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, 0x0020}, {0x01, 0x263A}, {0x03, 0x2665}, {0x07, 0x2022}, {0x0D, 0x266A},
               {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9},
               {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC9, 0x2554}, {0xCD, 0x2550},
               {0xBB, 0x2557}, {0xC8, 0x255A}, {0xBC, 0x255D}, {0xDB, 0x2588}, {0xE1, 0x00DF},
               {0xE6, 0x00B5}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, TypedCharactersGiveTheirByte) {
  // The upper half must survive the round trip byte for byte, including 0xFF, whose glyph is the
  // no-break space 0xA0.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(code)), code) << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'a'), 'a');
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt) << "the euro sign is not in the code page";
  // Byte 0x01 is drawn as 0x263A, yet the way back refuses it, so the two functions are not full
  // inverses.
  EXPECT_EQ(UnicodeToCp437(0x263A), std::nullopt) << "a control picture is not a typed key";
}

TEST(Cp437, LineDrawingStandsInForTheFrame) {
  EXPECT_EQ(Cp437LineDrawing(0xC9), 'l');
  EXPECT_EQ(Cp437LineDrawing(0xCD), 'q');
  EXPECT_EQ(Cp437LineDrawing(0xBB), 'k');
  EXPECT_EQ(Cp437LineDrawing(0xBA), 'x');
  EXPECT_EQ(Cp437LineDrawing(0xC8), 'm');
  EXPECT_EQ(Cp437LineDrawing(0xBC), 'j');
  EXPECT_EQ(Cp437LineDrawing('A'), 0);
  EXPECT_EQ(Cp437LineDrawing(0x82), 0);
}

}  // namespace
}  // namespace quorvent
