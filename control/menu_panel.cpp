// The framed menu panel at the right of the screen.

#include "control/menu.h"
#include "services/print_list.h"
#include "services/screen.h"
#include "services/text.h"

namespace quorvent {
namespace {

// Draws the framed menu over columns 46 to 78 of rows 1 to 22, then its title, captions and
// prompt. MenuPanel leaves the columns to its left alone, so a listing there survives a redraw,
// while ClearScreen erases everything first. Init must have set the colour and captions before
// either runs.
constexpr int kTopLeft = 201;
constexpr int kHorizontal = 205;
constexpr int kTopRight = 187;
constexpr int kVertical = 186;
constexpr int kBottomLeft = 200;
constexpr int kBottomRight = 188;

constexpr int kPanelTop = 1;
constexpr int kPanelBottom = 22;
constexpr int kPanelLeft = 46;
constexpr int kPanelRight = 78;
constexpr int kTextColumn = 49;
constexpr int kBlue = 1;

// The frame's corners in program-wide variables, as the panel hands them to DrawBox.
int BoxTop, BoxBottom, BoxLeft, BoxRight;
// DrawBox's interior width and row counter.
int BoxWidth, BoxRow;

}  // namespace

void DrawBox(int top, int bottom, int left, int right) {
  // Both borders are left out: 78 - 46 - 1 = 31 columns inside.
  BoxWidth = right - left - 1;
  MoveCursor(top, left);
  ScreenWrite(CharFromCode(kTopLeft), kNoLineEnd);
  ScreenWrite(RepeatChar(BoxWidth, kHorizontal), kNoLineEnd);
  ScreenWrite(CharFromCode(kTopRight), kNoLineEnd);
  for (BoxRow = top + 1; BoxRow <= bottom - 1; ++BoxRow) {
    MoveCursor(BoxRow, left);
    ScreenWrite(CharFromCode(kVertical), kNoLineEnd);
    // The blanks wipe old text inside the frame, so a redraw needs no erase.
    ScreenSpaces(BoxWidth);
    ScreenWrite("", kNoLineEnd);
    ScreenWrite(CharFromCode(kVertical), kNoLineEnd);
  }
  MoveCursor(bottom, left);
  ScreenWrite(CharFromCode(kBottomLeft), kNoLineEnd);
  ScreenWrite(RepeatChar(BoxWidth, kHorizontal), kNoLineEnd);
  ScreenWrite(CharFromCode(kBottomRight), kNoLineEnd);
}

void MenuPanel() {
  SetColors(ForeColor, kBlue);
  BoxTop = kPanelTop;
  BoxBottom = kPanelBottom;
  BoxLeft = kPanelLeft;
  BoxRight = kPanelRight;
  DrawBox(BoxTop, BoxBottom, BoxLeft, BoxRight);
  MoveCursor(3, kTextColumn);
  ScreenWrite("VELMORANDITHOSK BY MURDOSTA", kNoLineEnd);
  MoveCursor(8);
  // Each caption is followed by an empty line, so the four start on rows 8, 10, 12 and 14.
  for (int i = 0; i < 4; ++i) {
    MoveCursor({}, kTextColumn);
    ScreenWrite(FixedFieldToText(MenuItems[i]), kLineEnd);
    ScreenWrite("", kLineEnd);
  }
  MoveCursor(19, kTextColumn);
  ScreenWrite("Type number ", kLineEnd);
  MoveCursor({}, kTextColumn);
  ScreenWrite("choice ( 1 2 3 4 )", kLineEnd);
  MoveCursor({}, kTextColumn);
  // These 27 characters from column 49 end at column 76 of row 21, where CommandLoop puts the
  // cursor; changing the text means changing that position too.
  ScreenWrite("or ESC key to end program: ", kNoLineEnd);
}

void ClearScreen() {
  EraseScreen();
  MenuPanel();
}

}  // namespace quorvent
