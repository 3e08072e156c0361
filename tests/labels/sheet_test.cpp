#include "labels/sheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "labels/dialogue.h"
#include "labels/worked_example.h"
#include "services/printer.h"
#include "support/fake_console.h"
#include "support/recording_printer.h"

namespace quorvent {
namespace {

using test::kEsc;
using test::kRule;
using test::Lines;
using test::SetUpWorkedExample;
using test::WorkedExampleLines;

class SheetTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ResetPrinterForTest();
    AttachPrinter(printer_);
    // No label job runs here to set the width, and the line breaks expected below depend on it.
    SetPrinterWidth(45);
    SetUpWorkedExample();
  }
  std::vector<std::string> PrintOne() {
    // Emptied first so that a second call returns its own label alone; the flush comes before the
    // bytes are read.
    printer_.bytes.clear();
    PrintLabelSheet();
    FlushPrinter();
    return Lines(printer_.bytes);
  }

  test::RecordingPrinter printer_;
};

TEST_F(SheetTest, WorkedExampleByteForByteAndRepeated) {
  const std::vector<std::string> expected = WorkedExampleLines();
  ASSERT_EQ(expected.size(), 44u);
  const std::vector<std::string> first = PrintOne();
  ASSERT_EQ(first.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(first[i], expected[i]) << "line " << i + 1;
  }
  // The label must end at the start of a line, or the next one would begin shifted.
  EXPECT_EQ(PrinterColumn(), 0);
  EXPECT_EQ(PrintOne(), first);
}

// The result is the centre minus half the length, with a half rounded to the even neighbour:
// length 1 on 13 gives 12.5 and so 12, length 3 gives 11.5 and also 12. Longer texts go below
// zero: 28 on 13 gives -1.
TEST(CentredSpaces, HalvesGoToTheEvenNeighbour) {
  const struct {
    int length, centre, spaces;
  } cases[] = {{0, 13, 13},  {1, 13, 12},  {2, 13, 12}, {3, 13, 12}, {4, 13, 11},
               {5, 13, 10},  {7, 13, 10},  {13, 13, 6}, {25, 13, 0}, {26, 13, 0},
               {27, 13, 0},  {28, 13, -1}, {1, 22, 22}, {3, 22, 20}, {5, 22, 20},
               {25, 22, 10}, {43, 22, 0},  {44, 22, 0}, {45, 22, 0}, {46, 22, -1}};
  for (const auto &c : cases) {
    EXPECT_EQ(CentredSpaces(c.length, c.centre), c.spaces) << c.length << " on " << c.centre;
  }
}

// Before the first comment the code letters 3 and S take two columns, the control bytes none. A
// comment of 40 needs 2 + 2 blanks + 40 = 44 columns and fits; one of 41 needs 45. A line filled
// to exactly 45 costs an extra line end, as the second comment, which has no codes before it,
// shows at 44 and 45 characters.
TEST_F(SheetTest, TextLengthsThatChangeTheLineBreaks) {
  const struct {
    const char *name;
    Text *variable;
    int length;
    std::size_t line_ends;
  } cases[] = {
      {"empty name", &DiskName, 0, 44},      {"name 27", &DiskName, 27, 44},
      {"name 28", &DiskName, 28, 44},        {"name 41", &DiskName, 41, 44},
      {"name 42", &DiskName, 42, 45},        {"name 43", &DiskName, 43, 45},
      {"name 44", &DiskName, 44, 46},        {"comment 41", &CommentLine1, 41, 45},
      {"comment 42", &CommentLine1, 42, 45}, {"comment 43", &CommentLine1, 43, 45},
      {"comment 44", &CommentLine1, 44, 45}, {"comment 40", &CommentLine1, 40, 44},
      {"second 44", &CommentLine2, 44, 44},  {"second 45", &CommentLine2, 45, 45},
  };
  for (const auto &c : cases) {
    // Each case changes one global, so the others must be put back or cases would add up.
    SetUpWorkedExample();
    *c.variable = Text(std::string(c.length, 'N'));
    EXPECT_EQ(PrintOne().size(), c.line_ends) << "case " << c.name;
  }
}

TEST_F(SheetTest, WhereTheBoldNameLineBreaks) {
  // T and E take two columns. A name of 43 therefore just fills the line and ESC F moves to the
  // next; a name of 44 would need 46, so the name itself moves down.
  const std::string bold = kEsc + "T\x12" + kEsc + "E";
  const struct {
    const char *name;
    std::string disk_name;
    std::vector<std::string> lines;  // the printer lines from line 13 on
  } cases[] = {
      {"empty name", "", {bold + std::string(13, ' ') + kEsc + "F"}},
      {"name 43", std::string(43, 'N'), {bold + std::string(43, 'N'), kEsc + "F"}},
      {"name 44", std::string(44, 'N'), {bold, std::string(44, 'N'), kEsc + "F"}},
  };
  for (const auto &c : cases) {
    SetUpWorkedExample();
    DiskName = Text(c.disk_name);
    const auto lines = PrintOne();
    ASSERT_GE(lines.size(), 12 + c.lines.size()) << "case " << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(lines[12 + i], c.lines[i]) << "case " << c.name << ", line " << 13 + i;
    }
  }
}

// The line is a blank, the first ten characters, two blanks, the date, two blanks and the text
// from character 14 on. Characters 11 to 13 are dropped, as "ong" is in the second case. In the
// last case 25 columns and a tail of 21 exceed 45, so the tail gets its own line.
TEST_F(SheetTest, SummaryPieces) {
  const struct {
    const char *summary;
    std::vector<std::string> lines;  // the summary's printer lines
  } cases[] = {
      {"", {"   12-22-2026  "}},
      {"13 bytes long", {" 13 bytes l  12-22-2026  "}},
      {"22 File(s)    1457664 bytes free", {" 22 File(s)  12-22-2026   1457664 bytes free"}},
      {"1234567890123123456789012345678901",
       {" 1234567890  12-22-2026  ", "123456789012345678901"}},
  };
  for (const auto &c : cases) {
    SetUpWorkedExample();
    SummaryLine = c.summary;
    const auto lines = PrintOne();
    ASSERT_GE(lines.size(), 16 + c.lines.size()) << "case \"" << c.summary << '"';
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(lines[15 + i], c.lines[i]) << "case \"" << c.summary << '"';
    }
    EXPECT_EQ(lines[15 + c.lines.size()], kRule) << "case \"" << c.summary << '"';
  }
}

// Cells take 15 bytes and start at entry 5. A count of 66 gives 61 cells and 915 bytes, 67 gives
// 62 and 930, 68 gives 63 and 945, which is the full 21 rows of 45; a count of 200 adds nothing.
TEST_F(SheetTest, CellAreaForEveryListingCount) {
  const struct {
    int count;
    std::size_t area_bytes;
    int cells;
  } cases[] = {{0, 930, 0},   {4, 930, 0},   {5, 915, 0},   {66, 915, 61},
               {67, 930, 62}, {68, 945, 63}, {200, 945, 63}};
  for (const auto &c : cases) {
    SetUpWorkedExample();
    for (int entry = 0; entry <= 200; ++entry) {
      LabelListing[entry] =
          entry < c.count ? Text("FILE" + std::to_string(entry) + "        0123456789") : Text();
    }
    ListingCount = c.count;
    const auto lines = PrintOne();
    ASSERT_EQ(lines.size(), 44u) << "case " << c.count;
    std::string area;
    for (int line = 17; line <= 37; ++line) area += lines[line];
    EXPECT_EQ(area.size(), c.area_bytes) << c.count;
    int named = 0;
    // A filled cell holds FILE once, so the hits are the cells printed and a step of one byte past
    // a hit is enough.
    for (std::size_t at = 0; (at = area.find("FILE", at)) != std::string::npos; ++at) ++named;
    EXPECT_EQ(named, c.cells) << c.count;
    EXPECT_EQ(lines[38], kRule) << c.count;
    // Printing lowers the global itself: counts of 68 and 200 both end as 67.
    EXPECT_EQ(ListingCount, std::min(c.count, 67)) << c.count;
  }
}

TEST_F(SheetTest, AShortEntryShiftsTheLaterCells) {
  LabelListing[6] = "SHORT  TXT";
  const auto lines = PrintOne();
  ASSERT_GE(lines.size(), 19u);
  // The row holds 15 + 10 + 15 = 40 columns. Another cell of 15 does not fit in the 5 left, so
  // REPORT starts the next row.
  EXPECT_EQ(lines[17], "LETTER1  TXT   SHORT  TXTNOTES    DOC   ");
  EXPECT_EQ(lines[18], "REPORT   WK1   " + std::string(30, ' '));
}

}  // namespace
}  // namespace quorvent
