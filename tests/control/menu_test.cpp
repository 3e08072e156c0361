/*
 * Exercises the menu screen on a fake display, keyboard and printer: the set-up for different
 * kinds of display, the panel, and the command loop that reads keys. StartOn has to come first in
 * a screen test, as it picks the display and then runs Init. The tests read the outcome from
 * globals such as OrigRows, ForeColor and WorkRows, from the cells of Screen() and from the bytes
 * the recording printer collected.
 */
#include "control/menu.h"

#include <gtest/gtest.h>

#include "services/printer.h"
#include "support/fake_console.h"
#include "support/recording_printer.h"

namespace quorvent {
namespace {

class MenuTest : public test::ConsoleTest {
 protected:
  // Probes and draws as at start, on a display with these capabilities.
  void StartOn(DisplayCapabilities capabilities) {
    // Init probes the display, so this has to be set before it. The printer is reset and attached
    // anew because StartOn may run several times in one test.
    UseDisplay(capabilities);
    ResetPrinterForTest();
    AttachPrinter(printer_);
    Init();
  }

  test::RecordingPrinter printer_;
};

TEST_F(MenuTest, ScreenSetupOutcomeForEveryDisplayClass) {
  const struct {
    const char* name;
    DisplayCapabilities display;
    int orig_rows, fore_color, work_rows;
  } cases[] = {
      {"VGA at 25", {true, true, true, 25, 80}, 25, 15, 43},
      {"VGA at 43", {true, true, true, 43, 80}, 43, 15, 43},
      {"VGA at 50", {true, true, true, 50, 80}, 50, 15, 43},
      {"VGA at 60", {true, true, true, 60, 80}, 50, 15, 43},
      {"CGA", {true, false, false, 25, 80}, 25, 15, 25},
      {"monochrome", {false, false, false, 25, 80}, 25, 2, 25},
      {"monochrome at 44", {false, false, false, 44, 80}, 43, 2, 43},
      {"monochrome at 50", {false, false, false, 50, 80}, 50, 2, 25},
      {"small terminal", {true, false, false, 20, 80}, 25, 15, 25},
  };
  // OrigRows takes only the sizes 25, 43 and 50 here: 60 rows come down to 50 and 44 to 43, while
  // 20 go up to 25. WorkRows is the height the screen has after set-up, 43 in the VGA cases
  // whatever they started at.
  for (const auto& c : cases) {
    StartOn(c.display);
    EXPECT_EQ(OrigRows, c.orig_rows) << c.name;
    EXPECT_EQ(ForeColor, c.fore_color) << c.name;
    EXPECT_EQ(WorkRows, c.work_rows) << c.name;
    EXPECT_EQ(Screen().width(), 80) << c.name;
    EXPECT_EQ(Screen().height(), c.work_rows) << c.name;
    // Adding 16 sets background colour 1 in the high half of the byte: 15 gives 0x1F and 2 gives
    // 0x12.
    EXPECT_EQ(Screen().attribute(), ForeColor + 16) << c.name;
    // No trap survives the set-up: the same refused value is now fatal.
    EXPECT_EQ(test::ErrorFrom([] { Statement([] { MoveCursor(51, 1); }); }), 5) << c.name;
  }
}

TEST_F(MenuTest, EndOfRunGivesBackTheStartHeight) {
  const struct {
    const char* name;
    DisplayCapabilities display;
    int orig_rows;
  } cases[] = {
      {"VGA at 25", {true, true, true, 25, 80}, 25},
      {"VGA at 43", {true, true, true, 43, 80}, 43},
      {"VGA at 50", {true, true, true, 50, 80}, 50},
      {"monochrome at 50", {false, false, false, 50, 80}, 50},
      {"monochrome at 44", {false, false, false, 44, 80}, 43},
      {"monochrome at 60", {false, false, false, 60, 80}, 50},
      {"small terminal", {true, false, false, 20, 80}, 25},
  };
  // A start height that gets rounded, such as 60 recorded as 50, tells the two values apart: the
  // text size is set from OrigRows, but EndOfRunRestore must bring back the real 60.
  for (const auto& c : cases) {
    StartOn(c.display);
    ASSERT_EQ(test::ErrorFrom([] { SetTextSize(80, OrigRows); }), 0) << c.name;
    EraseScreen();
    EXPECT_EQ(Screen().height(), c.orig_rows) << c.name;
    EXPECT_EQ(Screen().At(c.orig_rows, 80).attribute, ForeColor + 16) << c.name;
    EndOfRunRestore();
    EXPECT_EQ(Screen().height(), c.display.start_rows) << c.name;
  }
}

TEST_F(MenuTest, CaptionsAreFixedFields) {
  StartOn({});
  EXPECT_EQ(FixedFieldToText(MenuItems[0]), Text("[1] Read Drive A  "));
  EXPECT_EQ(FixedFieldToText(MenuItems[2]), Text("[3] Print Label   "));
  EXPECT_EQ(FixedFieldToText(MenuItems[3]), Text("[4] Clear Screen  "));
  EXPECT_EQ(FixedFieldToText(MenuItems[4]), Text(std::string(18, ' ')));
}

// The panel as it must look: rows 1 to 22, columns 46 to 78, in CP437.
std::vector<std::string> PanelPicture() {
  // With a border on each side the 31 columns make 33, which is columns 46 to 78.
  const std::string rule(31, '\xCD');
  const auto line = [](const std::string& text) {
    // Takes at most 31 characters: the unsigned subtraction would wrap round on a longer text.
    return "\xBA" + text + std::string(31 - text.size(), ' ') + "\xBA";
  };
  std::vector<std::string> rows;
  rows.push_back("\xC9" + rule + "\xBB");
  for (int row = 2; row <= 21; ++row) {
    std::string text;
    // The numbers are screen rows, so row 3 lands in rows[2]. The two leading blanks put the text
    // at column 49.
    switch (row) {
      case 3: text = "  VELMORANDITHOSK BY MURDOSTA"; break;
      case 8: text = "  [1] Read Drive A"; break;
      case 10: text = "  [2] Read Drive B"; break;
      case 12: text = "  [3] Print Label"; break;
      case 14: text = "  [4] Clear Screen"; break;
      case 19: text = "  Type number"; break;
      case 20: text = "  choice ( 1 2 3 4 )"; break;
      case 21: text = "  or ESC key to end program:"; break;
    }
    rows.push_back(line(text));
  }
  rows.push_back("\xC8" + rule + "\xBC");
  return rows;
}

TEST_F(MenuTest, PanelIsDrawnCellForCell) {
  for (const int fore : {15, 2}) {
    StartOn({fore == 15, true, true, 25, 80});
    const std::vector<std::string> picture = PanelPicture();
    const std::uint8_t attribute = static_cast<std::uint8_t>(0x10 + fore);
    for (int row = 1; row <= 43; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool inside = row <= 22 && column >= 46 && column <= 78;
        const char expected = inside ? picture[row - 1][column - 46] : ' ';
        EXPECT_EQ(Screen().At(row, column), (Cell{static_cast<std::uint8_t>(expected), attribute}))
            << "row " << row << " column " << column;
      }
    }
    // The prompt's 28 characters start at column 47 and end at 74; the cursor waits after one
    // blank, at 76.
    EXPECT_EQ(Screen().row(), 21);
    EXPECT_EQ(Screen().column(), 76);
  }
}

TEST_F(MenuTest, RedrawKeepsTheListingAndRestoresAScrolledFrame) {
  StartOn({});
  MoveCursor(3, 1);
  // Sixty lines from row 3 overflow the 43 rows and scroll the frame upwards, and at 50 characters
  // each they also overwrite columns 46 to 50.
  for (int i = 0; i < 60; ++i) {
    ScreenWrite(Text(std::string(50, static_cast<char>('A' + i % 26))), kLineEnd);
  }
  MenuPanel();
  const std::vector<std::string> picture = PanelPicture();
  for (int row = 1; row <= 22; ++row) {
    const std::string text(Screen().RowText(row));
    EXPECT_EQ(text.substr(45, 33), picture[row - 1]) << row;
    EXPECT_EQ(text.substr(0, 45), std::string(45, text[0])) << row;
    EXPECT_NE(text[0], ' ') << row;
  }
}

TEST_F(MenuTest, ClearScreenLeavesOnlyThePanel) {
  StartOn({});
  MoveCursor(30, 1);
  ScreenWrite("left over", kNoLineEnd);
  MoveCursor(43, 79);
  // Fills the last two cells of the last row, which a clear that stops early would leave behind.
  ScreenWrite("xx", kNoLineEnd);
  ClearScreen();
  for (int row = 1; row <= 43; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row <= 22 && column >= 46 && column <= 78) continue;
      EXPECT_EQ(Screen().At(row, column), (Cell{' ', 0x1F})) << row << "," << column;
    }
  }
}

TEST_F(MenuTest, CommandLoopIgnoresOtherKeysAndEndsOnEscape) {
  StartOn({});
  // None of these is 1 to 4 or Escape, so the loop has to drop them all; the Escape typed last is
  // what lets it return.
  keyboard_.Type("x7a\r 059");
  keyboard_.Press({KeyId::kUp});
  keyboard_.Press({KeyId::kCtrlUp});
  keyboard_.Press({KeyId::kBreak});
  keyboard_.Type("\x1B");
  const std::string before(Screen().RowText(3));
  CommandLoop();
  EXPECT_TRUE(keyboard_.Empty());
  EXPECT_EQ(Screen().RowText(3), before);
  EXPECT_EQ(Screen().row(), 3);
  EXPECT_EQ(Screen().column(), 1);
  EXPECT_FALSE(Screen().cursor_shown());
  // Leaving the loop sends the printer reset. The literal is split before E, which is a hex digit
  // and would be taken into \x1B.
  EXPECT_EQ(printer_.bytes, "\x1BT\x12\x1B" "E\x1B@\r\n");
}

TEST_F(MenuTest, IgnoredKeysWaitWithTheCursorShownAfterThePrompt) {
  StartOn({});
  keyboard_.Type("q");
  // With no Escape queued, the loop runs out of keys and ends in error 62. That stops it while it
  // waits for a key, so the cursor can be checked in that state.
  EXPECT_EQ(test::ErrorFrom([] { CommandLoop(); }), 62);
  EXPECT_EQ(Screen().row(), 21);
  EXPECT_EQ(Screen().column(), 76);
  EXPECT_TRUE(Screen().cursor_shown());
  EXPECT_TRUE(display_->last_cursor_visible);
}

TEST_F(MenuTest, KeyFourClearsAndRedraws) {
  StartOn({});
  MoveCursor(30, 1);
  ScreenWrite("left over", kNoLineEnd);
  keyboard_.Type("4\x1B");
  CommandLoop();
  EXPECT_EQ(std::string(Screen().RowText(30)), std::string(80, ' '));
  EXPECT_EQ(Screen().At(1, 46).glyph, 0xC9);
}

TEST_F(MenuTest, ResetSequenceIsNineBytesAtEitherWidth) {
  ResetPrinterForTest();
  AttachPrinter(printer_);
  const std::string reset("\033T\022\033E\033@\r\n");
  PrinterResetSequence();
  FlushPrinter();
  EXPECT_EQ(printer_.bytes, reset);
  SetPrinterWidth(45);
  PrinterResetSequence();
  FlushPrinter();
  // The recorder keeps adding to what it holds, so the same nine bytes are expected twice.
  EXPECT_EQ(printer_.bytes, reset + reset);
}

}  // namespace
}  // namespace quorvent
