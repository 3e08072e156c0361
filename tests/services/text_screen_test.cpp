/*
 * Drives the TextScreen model directly, with no display or keyboard attached. Each test builds
 * screens from chosen capabilities, moves and writes on them, then compares the position, cells
 * and attributes with worked-out values. Table-driven cases get a new screen each where earlier
 * output could disturb them. Refused calls go through ErrorFrom, which gives the raised error
 * number or 0. The tests rely on one layout rule: the rows above the last scroll as a window,
 * while the last row is held apart.
 */
#include "services/text_screen.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

// The fourth value is the number of rows at the start, the fifth the number of columns. With these
// flags 43 rows can be chosen too.
DisplayCapabilities Vga(int rows = 25) { return {true, true, true, rows, 80}; }

std::string Trimmed(const TextScreen& screen, int row) {
  std::string text(screen.RowText(row));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Rows and columns count from 1. Column 81 is a valid state on an 80-column screen: the row is
// full and the wrap is still pending.
struct Position {
  int row;
  int column;
  friend bool operator==(const Position&, const Position&) = default;
};
// Lets a failed comparison print its positions, such as (5,81).
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.row << "," << p.column << ")";
}
Position At(const TextScreen& screen) { return {screen.row(), screen.column()}; }

TEST(TextScreenPrintList, FitRuleAndLineEnds) {
  // Text that would pass column 80 first moves to a new row. From column 64, 18 bytes would end at
  // 81, so they start on row 6 and leave column 19; from 63 they end exactly at 80. Text of 81
  // bytes at column 1 is not moved but wraps. A line end after exactly 80 bytes advances one row,
  // not two.
  const struct {
    const char* name;
    int column;
    std::string text;
    LineEnd line_end;
    Position expected;
  } cases[] = {
      {"18 bytes at 70 move", 70, std::string(18, 'x'), kNoLineEnd, {6, 19}},
      {"18 bytes at 64 move", 64, std::string(18, 'x'), kNoLineEnd, {6, 19}},
      {"18 bytes at 63 fit", 63, std::string(18, 'x'), kNoLineEnd, {5, 81}},
      {"81 bytes at 1 wrap", 1, std::string(81, 'x'), kNoLineEnd, {6, 2}},
      {"80 bytes and a line end", 1, std::string(80, 'x'), kLineEnd, {6, 1}},
      {"empty at a full row", 81, "", kNoLineEnd, {5, 81}},
      {"empty at column 1", 1, "", kNoLineEnd, {5, 1}},
      {"prompt from 49", 49, "or ESC key to end program: ", kNoLineEnd, {5, 76}},
  };
  for (const auto& c : cases) {
    TextScreen screen(Vga());
    screen.MoveCursor(5, std::min(c.column, 80));
    // MoveCursor refuses column 81, so the full-row state is reached by writing one character at
    // column 80.
    if (c.column == 81) screen.Write("x", kNoLineEnd);
    screen.Write(c.text, c.line_end);
    EXPECT_EQ(At(screen), c.expected) << c.name;
  }
}

TEST(TextScreenPrintList, SpaceItemsModuloWidth) {
  // The count is taken modulo the width: 85 writes 5 blanks and 80 writes none. A negative count
  // writes none either.
  const struct {
    int count;
    int written;
  } cases[] = {{31, 31}, {80, 0}, {85, 5}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    TextScreen screen(Vga());
    screen.SetColors(15, 1);
    screen.MoveCursor(2, 1);
    screen.Spaces(c.count);
    EXPECT_EQ(At(screen), (Position{2, 1 + c.written})) << c.count;
    // With nothing written the column below would be 0, which is off the screen.
    if (c.written > 0) {
      EXPECT_EQ(screen.At(2, c.written).attribute, 0x1F);
    }
  }
  TextScreen screen(Vga());
  screen.MoveCursor(3, 47);
  screen.Spaces(31);
  EXPECT_EQ(screen.column(), 78);
}

TEST(TextScreenBytes, EachControlByteActsAsItShould) {
  // LF and CR both go to the start of the next row here, unlike in PutConsoleByte, where LF keeps
  // the column and CR keeps the row. Tab stops are at 1, 9, 17 and so on. Cursor moves do not
  // cross between the window and row 25, and moving right at the window's last cell does not
  // scroll.
  const struct {
    const char* name;
    Position from;
    std::uint8_t byte;
    Position expected;
  } cases[] = {
      {"bell stays", {5, 10}, 7, {5, 10}},
      {"tab from 1", {5, 1}, 9, {5, 9}},
      {"tab from 8", {5, 8}, 9, {5, 9}},
      {"tab from 9", {5, 9}, 9, {5, 17}},
      {"LF", {5, 10}, 10, {6, 1}},
      {"CR", {5, 10}, 13, {6, 1}},
      {"home", {5, 10}, 11, {1, 1}},
      {"right", {5, 10}, 28, {5, 11}},
      {"right at W wraps", {5, 80}, 28, {6, 1}},
      {"right at W on H-1 stays", {24, 80}, 28, {24, 80}},
      {"right at W on H stays", {25, 80}, 28, {25, 80}},
      {"left", {5, 10}, 29, {5, 9}},
      {"left at 1 goes up", {5, 1}, 29, {4, 80}},
      {"left at 1 on row 1 stays", {1, 1}, 29, {1, 1}},
      {"left at 1 on H stays", {25, 1}, 29, {25, 1}},
      {"up", {5, 10}, 30, {4, 10}},
      {"up on row 1", {1, 10}, 30, {1, 10}},
      {"up on H", {25, 10}, 30, {25, 10}},
      {"down", {5, 10}, 31, {6, 10}},
      {"down on H-1", {24, 10}, 31, {24, 10}},
      {"down on H", {25, 10}, 31, {25, 10}},
      {"ESC is a glyph", {5, 10}, 27, {5, 11}},
      {"NUL is a glyph", {5, 10}, 0, {5, 11}},
      {"BS is a glyph", {5, 10}, 8, {5, 11}},
      {"255 is a glyph", {5, 10}, 255, {5, 11}},
  };
  for (const auto& c : cases) {
    TextScreen screen(Vga());
    screen.MoveCursor(c.from.row, c.from.column);
    screen.PutByte(c.byte);
    EXPECT_EQ(At(screen), c.expected) << c.name;
  }
}

TEST(TextScreenBytes, GlyphsBellAndFormFeed) {
  TextScreen screen(Vga());
  screen.SetColors(15, 1);
  screen.MoveCursor(5, 10);
  screen.Write("\x1B\x07", kNoLineEnd);
  EXPECT_EQ(screen.At(5, 10), (Cell{27, 0x1F}));
  // The bell writes no cell, so the one after the glyph keeps its initial blank and attribute.
  EXPECT_EQ(screen.At(5, 11), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.bells(), 1);
  screen.SetColors(2, 9);
  // Only the low three bits of the background count: 9 becomes 1, giving 0x12.
  EXPECT_EQ(screen.attribute(), 0x12);
  screen.SetColors(18, 1);
  // A foreground of 18 is 16 + 2; the 16 sets the top bit, so 0x12 becomes 0x92.
  EXPECT_EQ(screen.attribute(), 0x92);
  screen.SetColors(15, 1);
  screen.PutByte(12);
  EXPECT_EQ(At(screen), (Position{1, 1}));
  // Form feed blanks the last row as well, in the current colors.
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x1F}));
}

TEST(TextScreenScrolling, WindowScrollsAndLastRowStays) {
  TextScreen screen(Vga());
  // Each row is marked with its own number, so a later look at a row tells how far it has
  // scrolled.
  for (int row = 1; row <= 25; ++row) {
    screen.MoveCursor(row, 1);
    screen.Write(std::to_string(row), kNoLineEnd);
  }
  screen.MoveCursor(24, 5);
  screen.LineEnd();
  EXPECT_EQ(At(screen), (Position{24, 1}));
  // One scroll moves every window row up by one, so row 1 now holds what was on row 2, while row
  // 25 keeps its mark.
  EXPECT_EQ(Trimmed(screen, 1), "2");
  EXPECT_EQ(Trimmed(screen, 23), "24");
  EXPECT_EQ(Trimmed(screen, 24), "");
  EXPECT_EQ(Trimmed(screen, 25), "25");

  screen.MoveCursor(25, 3);
  screen.LineEnd();  // from the last row: to H-1, and the window scrolls
  EXPECT_EQ(At(screen), (Position{24, 1}));
  EXPECT_EQ(Trimmed(screen, 1), "3");
  EXPECT_EQ(Trimmed(screen, 25), "25");

  screen.MoveCursor(24, 80);
  screen.Write("AB", kNoLineEnd);  // fit rule, then a full row: one scroll each
  EXPECT_EQ(Trimmed(screen, 24), "AB");
}

TEST(TextScreenMoveCursor, RangesAndOmittedArguments) {
  TextScreen screen(Vga());
  EXPECT_EQ(ErrorFrom([&] { screen.MoveCursor(25, 1); }), 0);
  // The third value is the cursor switch, for which 2 is out of range.
  for (const auto& [row, column, shown] : {std::tuple{26, 1, 0}, {50, 1, 0}, {0, 1, 0},
                                           {1, 0, 0}, {1, 81, 0}, {1, 1, 2}, {-1, 1, 0},
                                           {256, 1, 0}}) {
    // Starting from a known place shows that a refused call leaves the position alone.
    screen.MoveCursor(7, 7);
    EXPECT_EQ(ErrorFrom([&] { screen.MoveCursor(row, column, shown); }), 5) << row << column;
    EXPECT_EQ(At(screen), (Position{7, 7}));
  }
  // An omitted argument keeps the current row or column.
  screen.MoveCursor(8);
  EXPECT_EQ(At(screen), (Position{8, 7}));
  screen.MoveCursor({}, 49);
  EXPECT_EQ(At(screen), (Position{8, 49}));
  screen.MoveCursor({}, {}, 1);
  EXPECT_TRUE(screen.cursor_shown());
  EXPECT_TRUE(screen.View().cursor_visible);

  // The row limit follows the height of the screen: 43 is accepted here.
  TextScreen tall(Vga(43));
  EXPECT_EQ(ErrorFrom([&] { tall.MoveCursor(43, 1); }), 0);
  EXPECT_EQ(ErrorFrom([&] { tall.MoveCursor(50, 1); }), 5);
}

TEST(TextScreenModes, SizeAndModeAgainstCapabilities) {
  TextScreen cga({true, false, false, 25, 80});
  cga.MoveCursor(3, 4);
  cga.Write("keep", kNoLineEnd);
  // Asking for the size already in use does not clear the screen.
  EXPECT_EQ(ErrorFrom([&] { cga.SetTextSize(80, 25); }), 0);
  EXPECT_EQ(Trimmed(cga, 3), "   keep");
  EXPECT_EQ(ErrorFrom([&] { cga.SetTextSize(80, 43); }), 5);
  EXPECT_EQ(Trimmed(cga, 3), "   keep");
  EXPECT_EQ(At(cga), (Position{3, 8}));
  EXPECT_EQ(ErrorFrom([&] { cga.SetTextSize(80, 256); }), 5);

  cga.SetColors(15, 1);
  cga.SetScreenMode(1);
  cga.SetScreenMode(0);
  // Coming back from mode 1 leaves 40 columns and resets the colors to 0x07.
  EXPECT_EQ(cga.width(), 40);
  EXPECT_EQ(cga.attribute(), 0x07);
  cga.SetColors(15, 1);
  // Here the width really changes. Afterwards the last row carries the current colors, while row
  // 24 has 0x07.
  cga.SetTextSize(80, 25);
  EXPECT_EQ(cga.width(), 80);
  EXPECT_EQ(cga.At(25, 1).attribute, 0x1F);
  EXPECT_EQ(cga.At(24, 1).attribute, 0x07);

  // With the first flag false, both mode 1 and a width of 40 are refused, but mode 0 is accepted.
  TextScreen mono({false, false, false, 25, 80});
  EXPECT_EQ(ErrorFrom([&] { mono.SetScreenMode(1); }), 5);
  EXPECT_EQ(ErrorFrom([&] { mono.SetScreenMode(0); }), 0);
  EXPECT_EQ(ErrorFrom([&] { mono.SetTextSize(40, 25); }), 5);
}

TEST(TextScreenLegend, HoldsTheLastRow) {
  TextScreen screen(Vga());
  screen.ShowKeyLegend(true);
  // The labels stand eight columns apart: 1 at column 1, 2 at column 9, 10 at column 73.
  EXPECT_EQ(Trimmed(screen, 25), "1       2       3       4       5       6       7       8       "
                                 "9       10");
  // Row 25 is open to MoveCursor only while the legend is off; erasing the screen keeps the
  // legend.
  EXPECT_EQ(ErrorFrom([&] { screen.MoveCursor(25, 1); }), 5);
  screen.EraseScreen();
  EXPECT_EQ(Trimmed(screen, 25).substr(0, 1), "1");
  screen.ShowKeyLegend(false);
  EXPECT_EQ(Trimmed(screen, 25), "");
}

TEST(TextScreenRestore, StartSizeComesBackAndCursorShows) {
  TextScreen screen(Vga(25));
  screen.SetTextSize(80, 43);
  screen.RestoreStartState();
  EXPECT_EQ(screen.height(), 25);
  EXPECT_TRUE(screen.View().cursor_visible);
}

}  // namespace
}  // namespace quorvent
