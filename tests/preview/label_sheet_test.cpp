// Labels on sheets of label stock, as a user prints them: where they land on real templates
// (measured on the PDF drawn by an independent renderer), their text, and the notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sheets/sample_label.h"
#include "support/run_program.h"

namespace quorvent::preview {
namespace {

using test::ProgramOptions;
using test::ReadFile;
using test::RunBinary;
using test::TempDir;

std::string Labels(int count, const std::string& label = {}) {
  const std::vector<std::uint8_t> bytes = sheets::testing::SampleLabelStream();
  const std::string one = label.empty() ? std::string(bytes.begin(), bytes.end()) : label;
  std::string stream;
  for (int i = 0; i < count; ++i) stream += one;
  return stream;
}

// A page rendered in grey by pdftoppm.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;

  // Dark ink; labels drawn smaller have smaller dots, which a lower threshold finds.
  bool Ink(int x, int y) const {
    return static_cast<unsigned char>(pixels[y * width + x]) < threshold;
  }
  int threshold = 128;
};

struct Box {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  bool Empty() const { return left > right; }
};

// The cells of a template, in inches: the first one's corner, the steps and the size.
struct Grid {
  int columns, rows;
  double x0, y0, dx, dy, width, height;

  Box Cell(int cell) const {
    const double left = x0 + (cell % columns) * dx, top = y0 + (cell / columns) * dy;
    return {left, top, left + width, top + height};
  }
};

class LabelSheets : public ::testing::Test {
 protected:
  // Runs the preview on `stream` and renders each page of its PDF.
  std::vector<Picture> Draw(const std::vector<std::string>& arguments, const std::string& stream) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      std::filesystem::remove(entry.path());
    ProgramOptions options;
    options.arguments = arguments;
    options.arguments.insert(options.arguments.end(), {"-o", "sheets.pdf"});
    options.input = stream;
    options.directory = dir_.path();
    run_ = RunBinary(QUORVENT_PREVIEW_BINARY, options);
    EXPECT_EQ(run_.status, 0) << run_.err;
    ProgramOptions render;
    render.arguments = {"-c", "pdftoppm -r " + std::to_string(dpi_) + " -gray sheets.pdf page"};
    render.directory = dir_.path();
    EXPECT_EQ(RunBinary("/bin/sh", render).status, 0);
    std::vector<Picture> pages;
    for (int page = 1;; ++page) {
      std::ifstream in(dir_ / ("page-" + std::to_string(page) + ".pgm"), std::ios::binary);
      if (!in) break;
      Picture picture;
      std::string magic;
      int depth;
      in >> magic >> picture.width >> picture.height >> depth;
      in.get();
      picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
      in.read(picture.pixels.data(), static_cast<std::streamsize>(picture.pixels.size()));
      pages.push_back(picture);
    }
    return pages;
  }

  // The box around the ink within `cell` (inches), in inches.
  Box InkWithin(const Picture& page, const Box& cell) {
    Box ink;
    for (int y = static_cast<int>(cell.top * dpi_);
         y < std::min<int>(page.height, cell.bottom * dpi_); ++y)
      for (int x = static_cast<int>(cell.left * dpi_);
           x < std::min<int>(page.width, cell.right * dpi_); ++x)
        if (page.Ink(x, y))
          ink = {std::min(ink.left, x * 1.0 / dpi_), std::min(ink.top, y * 1.0 / dpi_),
                 std::max(ink.right, (x + 1.0) / dpi_), std::max(ink.bottom, (y + 1.0) / dpi_)};
    return ink;
  }

  // Checks that the cells `inked` of `page` hold a centred full-size label, the others but
  // `unchecked` nothing.
  void ExpectLabelsIn(const Picture& page, const Grid& grid, const std::vector<int>& inked,
                      const std::string& where, const std::vector<int>& unchecked = {}) {
    const double pixel = 1.0 / dpi_;
    for (int cell = 0; cell < grid.columns * grid.rows; ++cell) {
      if (std::find(unchecked.begin(), unchecked.end(), cell + 1) != unchecked.end()) continue;
      const Box box = grid.Cell(cell), ink = InkWithin(page, grid.Cell(cell));
      const std::string name = where + " cell " + std::to_string(cell + 1);
      if (std::find(inked.begin(), inked.end(), cell + 1) == inked.end()) {
        EXPECT_TRUE(ink.Empty()) << name;
        continue;
      }
      ASSERT_FALSE(ink.Empty()) << name;
      // Rule to rule 543/216 inch, and a dot's width.
      EXPECT_NEAR(ink.bottom - ink.top, 543.0 / 216 + 0.014, 2 * pixel) << name;
      EXPECT_NEAR(ink.top - box.top, box.bottom - ink.bottom, 2 * pixel) << name;
      // The frame's ink, not the 45 columns of the file area, is centred across: within
      // 0.2 mm and the pixel the measure may be off.
      EXPECT_NEAR((ink.left + ink.right) / 2, (box.left + box.right) / 2, 0.2 / 25.4 + pixel)
          << name;
    }
  }

  TempDir dir_;
  test::ProgramRun run_;
  int dpi_ = 100;  // fine enough to find every cell; finer for a tenth of a millimetre
};

const Grid kAvery5196{3, 3, 0.125, 0.5, 2.75, 3, 2.75, 2.75};
const Grid kAvery7664{2, 4, 17 / 25.4, 5 / 25.4, 104.5 / 25.4, 72 / 25.4, 70 / 25.4, 71.9 / 25.4};

TEST_F(LabelSheets, TwelveLabelsFillOneUsLetterSheetAndThreeCellsOfTheNext) {
  dpi_ = 400;
  const std::vector<Picture> pages = Draw({"--template", "avery  5196"}, Labels(12));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].width, 3400);
  EXPECT_EQ(pages[0].height, 4400);
  ExpectLabelsIn(pages[0], kAvery5196, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "sheet 1");
  ExpectLabelsIn(pages[1], kAvery5196, {1, 2, 3}, "sheet 2");
  EXPECT_TRUE(run_.err.empty()) << run_.err;

  // The text of every label can be found again.
  ProgramOptions text;
  text.arguments = {"-c", "pdftotext sheets.pdf -"};
  text.directory = dir_.path();
  const std::string words = RunBinary("/bin/sh", text).out;
  for (const char* word : {"ACCOUNTS DISK", "SPREADSHEETS AND LETTERS.", "LETTER1", "LETTER2",
                           "NOTES", "REPORT", "WK1", "12-22-2026"}) {
    int found = 0;
    for (auto at = words.find(word); at != std::string::npos; at = words.find(word, at + 1))
      ++found;
    EXPECT_EQ(found, 12) << word << " in\n" << words;
  }
}

TEST_F(LabelSheets, EachDiskNameAndCommentIsFoundAsAPhrase) {
  // A bold name of two words sits closer above its comment than its dots are tall: each printed
  // line must still come out as a line of its own, with both tools and either layout.
  const std::vector<std::string> names = {"BLUE FOX",    "RED CAT",     "OLD TAX",
                                          "GAME SAVES",  "WORD DOCS",   "TAX 1993",
                                          "PHOTO SCANS", "MAIL BACKUP", "DOS TOOLS"};
  // Every other label has its note on the second comment line, under an empty first one.
  std::string stream;
  bool second = false;
  for (const std::string& name : names) {
    std::string label = Labels(1);
    label.replace(label.find("ACCOUNTS DISK"), 13, name);
    // A short comment, under the gap between the name's two words.
    const std::string note = "n" + name.substr(0, 3);
    label.replace(label.find("SPREADSHEETS AND LETTERS."), 25, second ? "" : note);
    if (second) label.replace(label.find("KEEP IN THE FILE CABINET"), 24, note);
    second = !second;
    stream += label;
  }
  // First on the sheet, as the label job centres them: a name, no first comment and a short
  // word right under the name's gap.
  std::string label = Labels(1);
  const auto centred = [&label](const std::string& old_text, int old_spaces,
                                const std::string& text, int spaces) {
    const std::string from = std::string(old_spaces, ' ') + old_text;
    label.replace(label.find(from), from.size(), std::string(spaces, ' ') + text);
  };
  centred("ACCOUNTS DISK", 6, "BRAVO DISK", 8);
  centred("SPREADSHEETS AND LETTERS.", 10, "", 22);
  centred("KEEP IN THE FILE CABINET", 10, "kept", 20);
  stream.insert(0, label);
  Draw({"--template", "Avery 5196"}, stream);
  for (const char* tool : {"pdftotext sheets.pdf -", "pdftotext -layout sheets.pdf -"}) {
    ProgramOptions text;
    text.arguments = {"-c", tool};
    text.directory = dir_.path();
    const std::string words = RunBinary("/bin/sh", text).out;
    EXPECT_NE(words.find("BRAVO DISK"), std::string::npos) << tool << ":\n" << words;
    for (const std::string& name : names) {
      EXPECT_NE(words.find(name), std::string::npos) << tool << ": " << name << " in\n" << words;
      EXPECT_NE(words.find("n" + name.substr(0, 3)), std::string::npos)
          << tool << ": comment of " << name;
    }
    // The dots themselves stand for no text: nothing but the label's own characters comes out.
    EXPECT_EQ(words.find("\xEF\xBF\xBD"), std::string::npos) << tool;
  }
  ProgramOptions grep;
  grep.arguments = {"-c", "pdfgrep -c 'PHOTO SCANS' sheets.pdf"};
  grep.directory = dir_.path();
  EXPECT_EQ(RunBinary("/bin/sh", grep).out, "1\n");
}

TEST_F(LabelSheets, CalibrationMovesAndScalesTheSheetAndIsStated) {
  // 2 mm right, 3 mm down: every label's ink moves with its cell.
  std::vector<Picture> pages = Draw({"--template", "Avery 5196", "--offset", "2,3"}, Labels(1));
  ASSERT_EQ(pages.size(), 1u);
  const Box cell = kAvery5196.Cell(0);
  const Box moved{cell.left + 2 / 25.4, cell.top + 3 / 25.4, cell.right + 2 / 25.4,
                  cell.bottom + 3 / 25.4};
  const Box ink = InkWithin(pages[0], moved);
  EXPECT_NEAR((ink.left + ink.right) / 2, (moved.left + moved.right) / 2, 0.02);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, (moved.top + moved.bottom) / 2, 0.02);
  ProgramOptions info;
  info.arguments = {"-c", "pdfinfo sheets.pdf"};
  info.directory = dir_.path();
  EXPECT_NE(RunBinary("/bin/sh", info).out.find("printer calibration: offset 2,3 mm, scale 1"),
            std::string::npos);
  // Viewers are asked to print it at its actual size, a preference of PDF 1.6, as its header
  // says; pdfinfo reads it whole.
  EXPECT_NE(ReadFile(dir_ / "sheets.pdf").find("/ViewerPreferences << /PrintScaling /None >>"),
            std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "sheets.pdf").substr(0, 9), "%PDF-1.6\n");
  EXPECT_NE(RunBinary("/bin/sh", info).out.find("PDF version:     1.6"), std::string::npos);

  // At 0.9 of its size from the paper's corner, the third cell's label is nearer the corner.
  pages = Draw({"--template", "Avery 5196", "--scale", "0.9"}, Labels(3));
  const Box third = kAvery5196.Cell(2);
  const Box scaled{third.left * 0.9, third.top * 0.9, third.right * 0.9, third.bottom * 0.9};
  const Box small = InkWithin(pages[0], scaled);
  EXPECT_NEAR(small.bottom - small.top, (543.0 / 216 + 0.014) * 0.9, 0.03);
  EXPECT_NEAR((small.left + small.right) / 2, (scaled.left + scaled.right) / 2, 0.02);
}

TEST_F(LabelSheets, AnAlignmentSheetShowsEveryCellWithItsNumber) {
  const std::vector<Picture> pages = Draw({"--template", "Avery 5196", "--alignment"}, "");
  ASSERT_EQ(pages.size(), 1u);
  ProgramOptions text;
  text.arguments = {"-c", "pdftotext -layout sheets.pdf -"};
  text.directory = dir_.path();
  const std::string words = RunBinary("/bin/sh", text).out;
  for (int cell = 1; cell <= 9; ++cell) {
    const Box box = kAvery5196.Cell(cell - 1);
    // The number in the middle, the outline's edge a grey line.
    EXPECT_FALSE(
        InkWithin(pages[0], {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}).Empty())
        << cell;
    EXPECT_NE(words.find(std::to_string(cell)), std::string::npos) << cell;
  }
  // The ruler: a tick at every millimetre along the top edge.
  int ticks = 0;
  for (int x = 0; x < pages[0].width; ++x) {
    const int level = static_cast<unsigned char>(pages[0].pixels[1 * pages[0].width + x]);
    ticks +=
        level < 250 &&
        (x == 0 || static_cast<unsigned char>(pages[0].pixels[1 * pages[0].width + x - 1]) >= 250);
  }
  EXPECT_NEAR(ticks, 216, 3);  // 8.5 inches
}

TEST_F(LabelSheets, TheFirstCellStartsAPartlyUsedSheet) {
  const std::vector<Picture> pages =
      Draw({"--template", "Avery 5196", "--first-cell", "8"}, Labels(12));
  ASSERT_EQ(pages.size(), 3u);
  ExpectLabelsIn(pages[0], kAvery5196, {8, 9}, "sheet 1");
  ExpectLabelsIn(pages[1], kAvery5196, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "sheet 2");
  ExpectLabelsIn(pages[2], kAvery5196, {1}, "sheet 3");
}

TEST_F(LabelSheets, AnA4TemplateAndItsEquivalent) {
  for (const char* name : {"Avery 7664", "Avery L7664"}) {
    const std::vector<Picture> pages = Draw({"--template", name}, Labels(8));
    ASSERT_EQ(pages.size(), 1u) << name;
    EXPECT_EQ(pages[0].width, 827) << name;  // 210 mm
    ExpectLabelsIn(pages[0], kAvery7664, {1, 2, 3, 4, 5, 6, 7, 8}, name);
  }
  // A test print shows every cell's outline in light grey, the empty cells' too.
  const std::vector<Picture> pages = Draw({"--template", "Avery 7664", "--outlines"}, Labels(1));
  ASSERT_EQ(pages.size(), 1u);
  for (int cell = 0; cell < 8; ++cell) {
    const Box box = kAvery7664.Cell(cell);
    const int y = static_cast<int>((box.top + box.bottom) / 2 * dpi_);
    int grey = 0;
    for (int x = static_cast<int>(box.left * dpi_) - 1; x <= static_cast<int>(box.left * dpi_) + 1;
         ++x) {
      const int level = static_cast<unsigned char>(pages[0].pixels[y * pages[0].width + x]);
      grey += level > 100 && level < 250;
    }
    EXPECT_GT(grey, 0) << "cell " << cell + 1;
  }
}

TEST_F(LabelSheets, SmallCellsScaleTheLabelAndInkOutsideACellIsCut) {
  // Avery 6490 labels are 2 inches high: each label is drawn smaller, to fit.
  std::vector<Picture> pages = Draw({"--template", "Avery 6490"}, Labels(2));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(run_.err.find("each label is drawn at 73% of its size"), std::string::npos) << run_.err;
  const Grid avery6490{3, 5, 0.125, 0.5, 2.78125, 2, 2.6875, 2};
  pages[0].threshold = 230;
  for (int cell = 0; cell < 2; ++cell) {
    const Box box = avery6490.Cell(cell), ink = InkWithin(pages[0], box);
    EXPECT_NEAR(ink.bottom - ink.top, (543.0 / 216 + 0.014) * 0.7376, 0.03) << cell;
    // The template's safe margin of 1/16 inch stays clear, less the pixel of the measure.
    EXPECT_GE(ink.top - box.top, 0.0625 - 0.01) << cell;
    EXPECT_GE(box.bottom - ink.bottom, 0.0625 - 0.01) << cell;
  }
  EXPECT_EQ(run_.err.find("does not fit"), std::string::npos) << run_.err;

  // A label two lines longer (as a disk name of 44 characters makes it) after a normal one:
  // drawn whole, smaller, within its cell's safe margin; the next label is where it would be.
  std::string label = Labels(1);
  const std::string name_line = "\x1BT";
  label.insert(label.find(name_line), "\r\n\r\n");
  pages = Draw({"--template", "Avery 5196"}, Labels(1) + label + Labels(1));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(run_.err.find("label 2 (sheet 1, cell 2) is taller than its cell holds: drawn at 9"),
            std::string::npos)
      << run_.err;
  EXPECT_EQ(run_.err.find("label 1 "), std::string::npos) << run_.err;
  EXPECT_EQ(run_.err.find("label 3 "), std::string::npos) << run_.err;
  EXPECT_EQ(run_.err.find("cut off"), std::string::npos) << run_.err;
  const Box cell = kAvery5196.Cell(1), ink = InkWithin(pages[0], cell);
  EXPECT_GE(cell.bottom - ink.bottom, 0.0625 - 0.01);
  EXPECT_GE(ink.top - cell.top, 0.0625 - 0.01);
  ExpectLabelsIn(pages[0], kAvery5196, {1, 3}, "around the taller label", {2});
}

TEST_F(LabelSheets, EachRunOfASpoolFileStartsItsOwnLabel) {
  // Two runs of the program in one spool file: each ends with the printer reset, whose line feed
  // must not push the next run's labels down their cells.
  const std::vector<std::uint8_t> reset = sheets::testing::ResetSequence();
  const std::string run = Labels(2) + std::string(reset.begin(), reset.end());
  std::vector<Picture> pages = Draw({"--template", "Avery 5196"}, run + run + run);
  ASSERT_EQ(pages.size(), 1u);
  ExpectLabelsIn(pages[0], kAvery5196, {1, 2, 3, 4, 5, 6}, "sheet 1");
  // A form feed goes to the next label counted from the run's start.
  pages = Draw({"--template", "Avery 5196"}, run + run +
                                                 "\x1B"
                                                 "3\x0E\f" +
                                                 Labels(1));
  ASSERT_EQ(pages.size(), 1u);
  ExpectLabelsIn(pages[0], kAvery5196, {1, 2, 3, 4, 6}, "sheet 1 after a form feed");
}

TEST_F(LabelSheets, ContinuousPaperFeedsOneLabelPerPage) {
  // Two labels, on paper as long as a label's feed: each whole on its page, and no page after.
  const std::vector<Picture> pages = Draw({"--width-inches", "3.25"}, Labels(2));
  ASSERT_EQ(pages.size(), 2u);
  for (const Picture& page : pages) {
    EXPECT_EQ(page.height, 300);  // 647/216 inch
    const Box ink = InkWithin(page, {0, 0, 3.25, 3});
    EXPECT_NEAR(ink.top, 0.25 + 30.5 / 216 - 0.007, 0.02);
    EXPECT_NEAR(ink.bottom, 0.25 + 573.5 / 216 + 0.007, 0.02);
  }
  // A disk name longer than the paper is wide runs off its edge on one line, as on an 80-column
  // printer; it does not wrap onto the comment line below.
  std::vector<std::uint8_t> bytes = sheets::testing::SampleLabelStream();
  std::string label(bytes.begin(), bytes.end());
  const std::string name = "ACCOUNTS DISK";
  label.replace(label.find(name), name.size(), std::string(40, 'N'));
  const std::vector<Picture> narrow = Draw({"--width-inches", "3.25"}, label);
  ASSERT_EQ(narrow.size(), 1u);
  const double comment_line = 0.25 + (13 * 14) / 216.0;
  const Box below = InkWithin(narrow[0], {0, comment_line + 0.04, 3.25, comment_line + 0.11});
  // The first comment line, as in the sample label: 10 condensed spaces in.
  EXPECT_NEAR(below.left, 0.25 + 10 * 7 / 120.0, 0.03);
}

TEST(LabelTemplateList, ListsTheDisketteLabelSheetsOrEveryOne) {
  ProgramOptions options;
  options.arguments = {"--list-templates"};
  auto run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* line :
       {"Avery 5196                   2.75 x 2.75 in            9 per sheet  US Letter\n",
        "Avery 7664                   70 x 71.9 mm              8 per sheet  A4\n",
        "Avery 6490                   2.6875 x 2 in            15 per sheet  US Letter\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_EQ(run.out.find("Avery 5160 "), std::string::npos);  // address labels
  options.arguments = {"--list-templates", "all"};
  run = RunBinary(QUORVENT_PREVIEW_BINARY, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Avery 5160 "), std::string::npos);
  EXPECT_NE(run.out.find("Avery 5196 "), std::string::npos);

  // A reader that stops early ends the list quietly.
  options.arguments = {"-c", std::string("'") + QUORVENT_PREVIEW_BINARY +
                                 "' --list-templates all | head -n 1 >/dev/null"};
  run = RunBinary("/bin/sh", options);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quorvent::preview
