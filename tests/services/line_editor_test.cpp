/*
 * Plays keys from a fake keyboard into EditLine and compares the returned bytes with what the
 * screen and the display hold afterwards. A test queues its keys before the call, because EditLine
 * runs until it meets Enter, a break or the end of the keys. Keyboard, display and screen are
 * shared state within a test, so the loops call UseDisplay before a case to begin with a blank
 * screen and a bell count of zero. Rows and columns count from 1, while offsets inside the line
 * count from 0.
 */
#include "services/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "services/errors.h"
#include "services/line_input.h"
#include "services/run_end.h"
#include "services/screen.h"
#include "support/captured_stdout.h"
#include "support/fake_console.h"

namespace quorvent {
namespace {

using test::ErrorFrom;

// A script step: bytes typed one key each, or one key of its own.
using Step = std::variant<std::string, Key>;

// Keys as the console names them. KeyTable reaches several of the same actions through control
// bytes too: "abc\x1d\x1d\x12x" must give the same line as "abc", Left, Left, Ins, "x".
const Key kLeft{KeyId::kLeft}, kRight{KeyId::kRight}, kHome{KeyId::kHome}, kEnd{KeyId::kEnd},
    kIns{KeyId::kInsert}, kDel{KeyId::kDelete}, kCtrlLeft{KeyId::kCtrlLeft},
    kCtrlRight{KeyId::kCtrlRight}, kCtrlEnd{KeyId::kCtrlEnd};

// Adds scripted keys and cell access to the console fixture, which supplies keyboard_, display_
// and Row.
class LineEditorTest : public test::ConsoleTest {
 protected:
  // Only queues the steps; nothing is edited until EditLine reads them. A string goes in byte by
  // byte, so "\b" or "\x1b" inside it arrives as a key press of its own.
  void Script(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const auto* bytes = std::get_if<std::string>(&step)) {
        keyboard_.Type(*bytes);
      } else {
        keyboard_.Press(std::get<Key>(step));
      }
    }
  }
  // Edits one line that starts at (row, column) and gives it.
  std::string EditAt(int row, int column, const std::vector<Step>& steps) {
    // The line starts wherever the cursor stands when EditLine is called, so the move has to come
    // first. The script must end the edit itself, usually with "\r"; if the keys run out first,
    // EditLine raises error 62.
    MoveCursor(row, column);
    Script(steps);
    return std::string(EditLine().bytes());
  }
  // Both ends are columns counted from 1 and both are included: 75 to 80 becomes substr(74, 6).
  std::string Cells(int row, int from, int to) {
    return std::string(Screen().RowText(row).substr(from - 1, to - from + 1));
  }
};

// The table covers the editing keys one behaviour at a time. Overwriting is the mode at the start;
// Ins toggles it, cursor keys and a line feed end inserting, Backspace and Tab keep it. Word moves
// stop at the start of a word: in "one two  three" the words start at 0, 4 and 9, so Ctrl-Left
// from the end stops at 9, then at 4. Tab fills up to the next multiple of 8, so from 3 it types
// five spaces.
TEST_F(LineEditorTest, KeyTable) {
  const struct {
    const char* name;
    std::vector<Step> steps;  // Enter follows
    std::string line;
    // An offset in the line, from 0. It tells apart keys that leave the same text but a different
    // position, such as one Ctrl-Left and two.
    int cursor;  // where the cursor stood at Enter
  } cases[] = {
      {"typed", {"abc"}, "abc", 3},
      {"overwrite", {"abc", kLeft, kLeft, "x"}, "axc", 2},
      {"insert with Ins", {"abc", kLeft, kLeft, kIns, "x"}, "axbc", 2},
      {"insert with Ctrl-R", {"abc\x1d\x1d\x12x"}, "axbc", 2},
      {"Ins twice", {"abc", kLeft, kIns, kIns, "x"}, "abx", 3},
      {"a cursor key ends insert", {"abc", kHome, kIns, kRight, "x"}, "axc", 2},
      {"a line feed ends insert", {"abc", kLeft, kIns, "\nx"}, "abx", 3},
      {"Backspace keeps insert", {"abc", kLeft, kIns, "\bx"}, "axc", 2},
      {"Tab keeps insert", {"ab", kHome, kIns, "\tx"}, "        xab", 9},
      {"Backspace", {"abc\b"}, "ab", 2},
      {"Ctrl-H", {"abc\x08\x08"}, "a", 1},
      {"Backspace at 0 deletes under", {"abc", kHome, "\b"}, "bc", 0},
      {"Backspace on empty", {"\b\b"}, "", 0},
      {"Backspace inside", {"abcd", kLeft, "\b"}, "abd", 2},
      {"Del", {"abc", kHome, kDel}, "bc", 0},
      {"Del at the end", {"abc", kDel}, "abc", 3},
      {"Left at 0", {"ab", kHome, kLeft, "x"}, "xb", 1},
      {"Right at the end adds a space", {"ab", kRight}, "ab ", 3},
      {"Ctrl-\\ at the end", {"ab\x1c\x1c"}, "ab  ", 4},
      {"Right inside", {"abc", kHome, kRight, "x"}, "axc", 2},
      {"Ctrl-] left", {"abc\x1dx"}, "abx", 3},
      {"Home", {"abc", kHome, "x"}, "xbc", 1},
      {"Ctrl-K Ctrl-N", {"abc\013\016d"}, "abcd", 4},
      {"End", {"abc", kHome, kEnd, "d"}, "abcd", 4},
      {"Ctrl-Left", {"one two  three", kCtrlLeft}, "one two  three", 9},
      {"Ctrl-Left twice", {"one two  three", kCtrlLeft, kCtrlLeft}, "one two  three", 4},
      {"Ctrl-B to 0", {"one two\x02\x02\x02"}, "one two", 0},
      {"Ctrl-B from a separator", {"ab, ", kCtrlLeft}, "ab, ", 0},
      {"Ctrl-Right", {"one two, three", kHome, kCtrlRight}, "one two, three", 4},
      {"Ctrl-F twice", {"one two, three\x0b\x06\x06"}, "one two, three", 9},
      {"Ctrl-Right to the end", {"one two", kHome, kCtrlRight, kCtrlRight}, "one two", 7},
      {"word moves over other bytes", {"a\202b-c", kHome, kCtrlRight}, "a\202b-c", 2},
      {"Ctrl-End", {"abcdef", kLeft, kLeft, kLeft, kCtrlEnd}, "abc", 3},
      {"Ctrl-E", {"abcdef\x0b\x05"}, "", 0},
      {"Esc", {"abc\x1b"}, "", 0},
      {"Ctrl-U", {"abc\x15xy"}, "xy", 2},
      {"Tab from 3", {"abc\t"}, "abc     ", 8},
      {"Tab from 0", {"\x09"}, "        ", 8},
      {"Tab from 8", {"12345678\t"}, std::string("12345678") + std::string(8, ' '), 16},
      {"line feed", {"ab\nc"}, "abc", 3},
      {"Ctrl-T", {"ab\024\024c"}, "abc", 3},
      {"control glyphs",
       {"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"},
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a",
       11},
      {"bytes above 127", {"\x80\xe1\xff"}, "\x80\xe1\xff", 3},
      {"a NUL byte types nothing", {std::string("a\0b", 3)}, "ab", 2},
      {"F1 does nothing", {"ab", Key{KeyId::kFunction, 1}, "c"}, "abc", 3},
      {"keys without a use", {"ab", Key{KeyId::kCtrlUp}, Key{KeyId::kOther}, "c"}, "abc", 3},
  };
  for (const auto& c : cases) {
    UseDisplay({});
    // The case is const, so the lambda copies its steps and appends Enter to the copy.
    const std::string line = EditAt(5, 1, [&] {
      std::vector<Step> steps = c.steps;
      steps.push_back(std::string("\r"));
      return steps;
    }());
    EXPECT_EQ(line, c.line) << c.name;
    // The line starts in column 1, so the column less one is the offset.
    EXPECT_EQ(Screen().column() - 1, c.cursor) << c.name;
    EXPECT_EQ(Screen().row(), 5) << c.name;
    // Row gives the text without trailing blanks, so the expected line loses its own: "ab  " is
    // cut at 2. For an empty or all-blank line find_last_not_of gives npos, and adding 1 wraps to
    // 0, which erases everything.
    EXPECT_EQ(Row(5), std::string(c.line).erase(c.line.find_last_not_of(' ') + 1)) << c.name;
    // Enter was the last key queued, so an empty keyboard shows that EditLine read the whole
    // script.
    EXPECT_TRUE(keyboard_.Empty()) << c.name;
  }
}

// The refused key is pressed between Left and "x". After "abc" and Left the cursor is at offset 2,
// so the result "abx" shows that the key changed neither the text, nor the position, nor the
// overwrite mode.
TEST_F(LineEditorTest, RefusedKeysRingTheBellAndChangeNothing) {
  const struct {
    const char* name;
    Key key;
    // False marks a key that is ignored in silence; it must leave the line just as unchanged.
    bool bell;
  } cases[] = {
      {"Up", {KeyId::kUp}, true},
      {"Down", {KeyId::kDown}, true},
      {"PgUp", {KeyId::kPageUp}, true},
      {"PgDn", {KeyId::kPageDown}, true},
      {"Ctrl-Home", {KeyId::kCtrlHome}, true},
      {"Ctrl-PgUp", {KeyId::kCtrlPageUp}, true},
      {"Ctrl-PgDn", {KeyId::kCtrlPageDown}, true},
      {"Shift-Tab", {KeyId::kShiftTab}, true},
      {"Alt-A", {KeyId::kAltChar, 'a'}, true},
      {"Alt-7", {KeyId::kAltChar, '7'}, true},
      {"Alt-minus", {KeyId::kAltChar, '-'}, false},
      {"Shift-F1", {KeyId::kFunction, 1, kShift}, true},
      {"Ctrl-F12", {KeyId::kFunction, 12, kCtrl}, true},
      {"F12", {KeyId::kFunction, 12}, false},
      {"Ctrl-G", {KeyId::kChar, 7}, true},
      {"Ctrl-L", {KeyId::kChar, 12}, true},
      {"Ctrl-^", {KeyId::kChar, 30}, true},
      {"Ctrl-_", {KeyId::kChar, 31}, true},
  };
  for (const auto& c : cases) {
    UseDisplay({});
    const std::string line = EditAt(5, 1, {"abc", kLeft, c.key, "x\r"});
    EXPECT_EQ(line, "abx") << c.name;
    EXPECT_EQ(Screen().bells(), c.bell ? 1 : 0) << c.name;
    EXPECT_EQ(display_->bells, c.bell ? 1 : 0) << c.name << ": rung on the display at the wait";
  }
}

TEST_F(LineEditorTest, TheLineHoldsAtMost255Characters) {
  // The 256th character is dropped with one bell, and Enter still ends the line.
  EXPECT_EQ(EditAt(5, 1, {std::string(256, 'x'), "\r"}), std::string(255, 'x'));
  EXPECT_EQ(Screen().bells(), 1);

  UseDisplay({});
  // Right at the end would append a space, and Tab from offset 255 needs one space to reach 256.
  // Both would make the line too long.
  EXPECT_EQ(EditAt(5, 1, {std::string(255, 'x'), kRight, "\t\r"}), std::string(255, 'x'));
  EXPECT_EQ(Screen().bells(), 2) << "one bell for Right, one for Tab's one space";

  UseDisplay({});
  EXPECT_EQ(EditAt(5, 1, {std::string(255, 'x'), kHome, "y", kIns, "z\r"}),
            "y" + std::string(254, 'x'))
      << "overwriting is allowed, inserting is not";
  EXPECT_EQ(Screen().bells(), 1);
}

// Each space of a Tab succeeds or fails by itself. With 252 characters and inserting at 0, three
// of the eight spaces fit and five ring the bell. When overwriting, the spaces replace characters,
// so even a full line takes all eight.
TEST_F(LineEditorTest, TabTypesItsSpacesOneByOne) {
  const std::string full(255, 'x');
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string line;
    int bells;
  } cases[] = {
      {"at 3: five spaces", {"abc\t\r"}, "abc     ", 0},
      {"full, at the end: its one space refused", {full, "\t\r"}, full, 1},
      {"full, inserting at 0: eight spaces refused", {full, kHome, kIns, "\t\r"}, full, 8},
      {"full, overwriting at 0", {full, kHome, "\t\r"}, std::string(8, ' ') + full.substr(8), 0},
      {"three places left, inserting at 0",
       {std::string(252, 'x'), kHome, kIns, "\t\r"},
       "   " + std::string(252, 'x'),
       5},
  };
  for (const auto& c : cases) {
    UseDisplay({});
    EXPECT_EQ(EditAt(5, 1, c.steps), c.line) << c.name;
    EXPECT_EQ(Screen().bells(), c.bells) << c.name;
  }
}

TEST_F(LineEditorTest, TheBellGoesToARedirectedStandardOutput) {
  NoteRedirection(false, true);
  test::CapturedStdout captured;
  // Two bells are due: one for Up, which is refused, and one for Ctrl-G, the byte "\a".
  EditAt(5, 1, {"a", Key{KeyId::kUp}, "\a\r"});
  EXPECT_EQ(captured.Take(), "\a\a");
  EXPECT_EQ(Screen().bells(), 0) << "not rung on the screen as well";
  EXPECT_EQ(Row(5), "a") << "the line is shown on the screen all the same";
  // Takes the redirection back, so that later bells go to the screen again.
  NoteRedirection(false, false);
}

TEST_F(LineEditorTest, WrapsAtTheRightEdge) {
  // From column 75: six characters on row 5, the rest from column 1 of row 6.
  EXPECT_EQ(EditAt(5, 75, {"abcdefghij\r"}), "abcdefghij");
  EXPECT_EQ(Cells(5, 75, 80), "abcdef");
  EXPECT_EQ(Row(6), "ghij");
  EXPECT_EQ(Screen().row(), 6);
  EXPECT_EQ(Screen().column(), 5);

  // An insert at the start pushes one character over the edge.
  UseDisplay({});
  // The line grows to eleven characters: six fit in columns 75 to 80 and five go to row 6. The
  // cursor stays behind the X, in column 76.
  EditAt(5, 75, {"abcdefghij", kHome, kIns, "X\r"});
  EXPECT_EQ(Cells(5, 75, 80), "Xabcde");
  EXPECT_EQ(Row(6), "fghij");
  EXPECT_EQ(Screen().row(), 5);
  EXPECT_EQ(Screen().column(), 76);

  // A shorter line blanks what it leaves on both rows.
  UseDisplay({});
  // Ctrl-End at offset 1 leaves only "a". The cells before column 75 do not belong to the line and
  // stay blank.
  EditAt(5, 75, {"abcdefghij", kHome, kRight, kCtrlEnd, "\r"});
  EXPECT_EQ(Row(5), std::string(74, ' ') + "a");
  EXPECT_EQ(Row(6), "");
}

TEST_F(LineEditorTest, ALineThatEndsAtTheEdgeLeavesTheCursorOnItsRow) {
  EXPECT_EQ(EditAt(5, 71, {"abcdefghij\r"}), "abcdefghij");
  EXPECT_EQ(Screen().row(), 5);
  // Ten characters from column 71 fill the row exactly. Column 81 means that the wrap is still
  // pending; had the cursor already moved to row 6, the line end below would leave an empty row.
  EXPECT_EQ(Screen().column(), 81);
  Screen().LineEnd();
  EXPECT_EQ(Screen().row(), 6) << "one line end moves one row";
}

TEST_F(LineEditorTest, APrintPositionPastTheEdgeStartsTheLineOnTheNextRow) {
  MoveCursor(5, 1);
  ScreenWrite(Text(std::string(80, 'p')), kNoLineEnd);
  // The test needs this pending wrap as its start; without it, the line would begin on row 5.
  ASSERT_EQ(Screen().column(), 81);
  keyboard_.Type("ab\r");
  EXPECT_EQ(EditLine(), Text("ab"));
  EXPECT_EQ(Row(5), std::string(80, 'p'));
  EXPECT_EQ(Row(6), "ab");
}

// Row 25 lies outside the scrolling window, so the window ends at row 24. The 203 columns take 80
// + 80 + 43, which would be rows 23 to 25; one scroll makes them rows 22 to 24. Home must then
// find the start of the line on row 22, not on row 23 where it was typed.
TEST_F(LineEditorTest, ALongAnswerScrollsTheWindowAndTheLineMovesWithIt) {
  MoveCursor(1, 1);
  ScreenWrite("top", kLineEnd);
  ScreenWrite("second", kNoLineEnd);
  MoveCursor(25, 1);
  ScreenWrite("last row", kNoLineEnd);
  MoveCursor(23, 1);
  ScreenWrite("Q? ", kNoLineEnd);
  // 3 + 200 columns need three rows from row 23: the window scrolls once.
  const std::string answer(200, 'a');
  keyboard_.Type(answer);
  keyboard_.Press(kHome);
  keyboard_.Type("X\r");
  EXPECT_EQ(EditLine(), Text("X" + answer.substr(1)));
  EXPECT_EQ(Row(1), "second");
  EXPECT_EQ(Row(22), "Q? X" + std::string(76, 'a'));
  EXPECT_EQ(Row(23), std::string(80, 'a'));
  EXPECT_EQ(Row(24), std::string(43, 'a'));
  EXPECT_EQ(Row(25), "last row") << "the last row never scrolls";
  EXPECT_EQ(Screen().row(), 22) << "the cursor stood after the X";
  EXPECT_EQ(Screen().column(), 5);
}

TEST_F(LineEditorTest, ALineStartedOnTheBottomRowScrollsAsItWraps) {
  MoveCursor(24, 1);
  ScreenWrite("Q? ", kNoLineEnd);
  // The 77 characters fill row 24 from column 4, so "bc" wraps and scrolls the question up to row
  // 23. The line is a single word, so Ctrl-Left goes back to its start, and Ctrl-E (\x05) then
  // deletes everything.
  keyboard_.Type(std::string(77, 'a') + "bc");
  keyboard_.Press(kCtrlLeft);
  keyboard_.Type("\x05\r");
  EXPECT_EQ(EditLine(), Text(""));
  EXPECT_EQ(Row(23), "Q?") << "deleted on the row the line moved to";
  EXPECT_EQ(Row(24), "");
}

TEST_F(LineEditorTest, ALineTallerThanTheWindowKeepsItsTailInView) {
  // A terminal of 3 rows: the window is rows 1 and 2, a full line needs 4.
  UseDisplay({true, true, true, 3, 80});
  MoveCursor(1, 1);
  keyboard_.Type(std::string(200, 'a') + std::string(55, 'b'));
  keyboard_.Press(kHome);
  keyboard_.Type("X");
  keyboard_.Press(kEnd);
  keyboard_.Type("\b\r");
  EXPECT_EQ(EditLine(), Text("X" + std::string(199, 'a') + std::string(54, 'b')));
  // The last two of the line's four rows are in view; the X went to a row scrolled away.
  EXPECT_EQ(Row(1), std::string(40, 'a') + std::string(40, 'b'));
  // Backspace leaves 254 characters: three rows of 80 and one of 14. The third row holds offsets
  // 160 to 239, which is 40 of each letter.
  EXPECT_EQ(Row(2), std::string(14, 'b'));
  EXPECT_EQ(Row(3), "");
}

// The display records what it was shown at the last wait, which is the wait for Enter, so its
// shape reflects the mode after all the steps. Screen().View() is read after EditLine has
// returned, when the cursor must be hidden and back to the underline.
TEST_F(LineEditorTest, TheCursorShowsOnlyWhileWaitingInTheShapeOfTheMode) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    CursorShape shape;
  } cases[] = {
      {"overwrite", {"ab"}, CursorShape::kUnderline},
      {"insert", {"ab", kIns}, CursorShape::kHalfBlock},
      {"insert ended by a cursor key", {"ab", kIns, kLeft}, CursorShape::kUnderline},
      {"insert ended by Esc", {"ab", kIns, "\x1b"}, CursorShape::kUnderline},
      {"insert kept by Backspace", {"ab", kIns, "\b"}, CursorShape::kHalfBlock},
  };
  for (const auto& c : cases) {
    UseDisplay({});
    std::vector<Step> steps = c.steps;
    steps.push_back(std::string("\r"));
    EditAt(5, 1, steps);
    EXPECT_TRUE(display_->last_cursor_visible) << c.name << ": shown at the last wait";
    EXPECT_EQ(display_->last_cursor_shape, c.shape) << c.name;
    EXPECT_FALSE(Screen().View().cursor_visible) << c.name << ": hidden again afterwards";
    EXPECT_EQ(Screen().View().cursor_shape, CursorShape::kUnderline) << c.name;
  }
}

TEST_F(LineEditorTest, CtrlTShowsAndErasesTheKeyLegend) {
  // Drawing the legend on row 25 must not move the edit position: Left from offset 2 still ends at
  // offset 1, which is column 2.
  EditAt(5, 1, {"ab\x14", kLeft, "\r"});
  EXPECT_EQ(Row(25), "1       2       3       4       5       6       7       8       9       10");
  EXPECT_EQ(Row(5), "ab");
  EXPECT_EQ(Screen().row(), 5);
  EXPECT_EQ(Screen().column(), 2);
  EXPECT_TRUE(Screen().legend_shown()) << "the legend stays as Ctrl-T left it";

  // The display is deliberately not renewed here. The legend outlives the first EditLine, so
  // Ctrl-T in a second call has to erase it.
  keyboard_.Type("\x14\r");
  MoveCursor(5, 1);
  EditLine();
  EXPECT_EQ(Row(25), "");
  EXPECT_FALSE(Screen().legend_shown());
}

TEST_F(LineEditorTest, TheEndOfRedirectedInputRaises62) {
  // There is no Enter, so the keys run out in the middle of the line.
  keyboard_.Type("12");
  MoveCursor(5, 1);
  EXPECT_EQ(ErrorFrom([] { EditLine(); }), 62);
  EXPECT_EQ(Row(5), "12") << "the line was shown all the same";
}

TEST_F(LineEditorTest, CtrlCAndCtrlBreakStopWithBreakAfterTheTypedText) {
  for (const Key stop : {Key{KeyId::kChar, 3}, Key{KeyId::kBreak}}) {
    UseDisplay({});
    NoteRedirection(true, false);  // no key wait at the end
    MoveCursor(5, 1);
    ScreenWrite("COUNT? ", kNoLineEnd);
    // The cursor stands after the "1" when the stop key comes. *Break* must still follow the whole
    // "123" and not overwrite its "23".
    Script({"123", kHome, kRight, stop, "typed ahead"});
    // No exit status expected here is negative, so the check below also fails if EditLine returns
    // without throwing.
    int status = -1;
    try {
      EditLine();
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, kExitBreak);
    EXPECT_EQ(Row(5), "COUNT? 123*Break*");
    // The report copy holds the break message alone, without the question or the typed digits.
    EXPECT_EQ(ScreenReportCopy(), "*Break*\n");
    EXPECT_GE(keyboard_.discards, 1) << "keys typed ahead are thrown away";
    while (!keyboard_.Empty()) keyboard_.NextKey();
  }
}

}  // namespace
}  // namespace quorvent
