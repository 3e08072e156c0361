// Labels for a whole collection: the cells a run fills, the labels' bytes against the program's
// own label job, and the sheet the catalogue remembers between runs.

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/labels/label_cells.h"
#include "catalogue/program_run.h"
#include "sheets/label_templates.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

using Cells = std::vector<SheetCell>;

TEST(PlanCells, CellsOfARun) {
  const struct {
    const char* name;
    std::int64_t sheet;
    std::vector<int> used;
    std::optional<int> first_cell;
    int labels;
    Cells expected;
    Cells skipped;
  } cases[] = {
      {"a fresh sheet starts at 1", 0, {}, {}, 3, {{1, 1}, {1, 2}, {1, 3}}, {}},
      {"the part-used sheet goes on", 4, {1, 2, 3}, {}, 2, {{4, 4}, {4, 5}}, {}},
      {"at the last cell, then a fresh sheet",
       2,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {},
       2,
       {{2, 9}, {3, 1}},
       {}},
      {"a full sheet starts a fresh one", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 1, {{3, 1}}, {}},
      {"above the capacity: the labels go on over sheets",
       0,
       {},
       {},
       11,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {2, 1}, {2, 2}},
       {}},
      {"holes from earlier runs are filled first",
       1,
       {1, 2, 5, 7},
       {},
       4,
       {{1, 3}, {1, 4}, {1, 6}, {1, 8}},
       {}},
      {"--first-cell on the first sheet only, the cells before it gone",
       0,
       {},
       8,
       3,
       {{1, 8}, {1, 9}, {2, 1}},
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}},
      {"--first-cell passes used cells",
       1,
       {1, 6},
       5,
       2,
       {{1, 5}, {1, 7}},
       {{1, 2}, {1, 3}, {1, 4}}},
  };
  for (const auto& c : cases) {
    const SheetState state{c.sheet, std::set<int>(c.used.begin(), c.used.end())};
    const CellPlan plan = PlanCells(9, state, c.first_cell, c.labels);
    EXPECT_EQ(plan.labels, c.expected) << c.name;
    EXPECT_EQ(plan.skipped, c.skipped) << c.name;
  }
  // Two part-used runs, then the sheet is full and a fresh one starts.
  SheetState state;
  for (const auto& [labels, first] :
       std::vector<std::pair<int, SheetCell>>{{4, {1, 1}}, {3, {1, 5}}, {3, {1, 8}}}) {
    const CellPlan plan = PlanCells(9, state, {}, labels);
    EXPECT_EQ(plan.labels.front(), first) << labels;
    for (const SheetCell& cell : plan.labels) {
      if (cell.sheet != state.sheet) state = {cell.sheet, {}};
      state.used.insert(cell.cell);
    }
  }
  EXPECT_EQ(state.sheet, 2);
  EXPECT_EQ(state.used, (std::set<int>{1}));
  EXPECT_THROW(PlanCells(9, {}, 10, 1), std::invalid_argument);
  EXPECT_THROW(PlanCells(9, {}, 0, 1), std::invalid_argument);
  // A first cell that holds a label is refused with the used cells; a fresh sheet is asked for.
  try {
    PlanCells(9, {3, {1, 2, 3, 5}}, 2, 1);
    ADD_FAILURE() << "a used first cell is taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("sheet 3 holds a label (its used cells are 1-3, 5)"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(PlanCells(9, {3, {1, 2, 3, 5}}, 2, 1, true).labels, (Cells{{4, 2}}));
  EXPECT_EQ(PlanCells(9, {3, {1, 2, 3, 5}}, {}, 1, true).labels, (Cells{{4, 1}}));
}

TEST(PlanCells, ATemplateWithTwoLayoutsIsNumberedAcrossBoth) {
  // Two rows of three above one row of two wider labels: cells 1-3, 4-6, then 7-8.
  Scratch folder;
  std::ofstream(folder / "two-layouts-templates.xml")
      << "<?xml version=\"1.0\"?><Glabels-templates>"
         "<Template brand=\"Test\" part=\"2L\" size=\"US-Letter\" _description=\"Diskette\">"
         "<Label-rectangle id=\"0\" width=\"2in\" height=\"2in\">"
         "<Layout nx=\"2\" ny=\"1\" x0=\"1in\" y0=\"6in\" dx=\"3in\" dy=\"2in\"/>"
         "<Layout nx=\"3\" ny=\"2\" x0=\"0.5in\" y0=\"1in\" dx=\"2.5in\" dy=\"2.5in\"/>"
         "</Label-rectangle></Template></Glabels-templates>";
  std::string error;
  const auto catalogue = quorvent::sheets::LoadTemplates(folder.path(), error);
  ASSERT_TRUE(catalogue) << error;
  const quorvent::sheets::LabelTemplate* sheet =
      quorvent::sheets::FindTemplate(*catalogue, "test 2l");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->cells.size(), 8u);
  const double expected[8][2] = {{0.5, 1}, {3, 1},     {5.5, 1}, {0.5, 3.5},
                                 {3, 3.5}, {5.5, 3.5}, {1, 6},   {4, 6}};
  for (int cell = 0; cell < 8; ++cell) {
    EXPECT_DOUBLE_EQ(sheet->cells[cell].x, expected[cell][0] * 72) << cell + 1;
    EXPECT_DOUBLE_EQ(sheet->cells[cell].y, expected[cell][1] * 72) << cell + 1;
  }
  const CellPlan plan = PlanCells(8, {1, {1, 2, 3, 4, 5}}, {}, 4);
  EXPECT_EQ(plan.labels, (std::vector<SheetCell>{{1, 6}, {1, 7}, {1, 8}, {2, 1}}));
}

class LabelsProgram : public ::testing::Test {
 protected:
  Ran Sh(const std::string& command) {
    return testing::RunIn(scratch_, scratch_ / "c.sqlite", command);
  }
  Ran Catalogue(const std::string& words) {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " " + words);
  }
  // A diskette named `label` with two files, recorded in the catalogue.
  void Disk(const std::string& image, const std::string& label) {
    ASSERT_EQ(Sh("printf 'x\\n' >a.txt && touch -d '1993-06-14 09:12' a.txt && "
                 "mkfs.fat -C -i 12345678 " +
                 image + " 1440 -n " + label + " >/dev/null && mcopy -m -i " + image +
                 " a.txt ::NOTES.TXT && mcopy -m -i " + image + " a.txt ::" + label + ".DAT && " +
                 QUORVENT_CATALOGUE_BINARY + " scan " + image + " >/dev/null")
                  .status,
              0);
  }
  // What key 1 then key 3 of the program print for `image` with `keys` typed at the questions.
  std::string KeyOneThenThree(const std::string& image, const std::string& keys) {
    Sh("rm -f key.prn TEMP; printf '13" + keys + "\\033' | QUORVENT_DRIVE_A=" + image +
       " QUORVENT_LPT1=key.prn " + QUORVENT_BINARY + " >/dev/null");
    std::string bytes = Slurp(scratch_ / "key.prn");
    // The printer reset that ESC sends at the end of the run is no part of the label.
    const std::string reset =
        "\x1BT\x12\x1B"
        "E\x1B@\r\n";
    if (bytes.size() >= reset.size() && bytes.ends_with(reset))
      bytes.resize(bytes.size() - reset.size());
    return bytes;
  }

  Scratch scratch_;
};

TEST_F(LabelsProgram, EachLabelIsWhatKeyOneThenKeyThreePrint) {
  Disk("one.img", "FIRST");
  Disk("two.img", "SECOND");
  std::ofstream(scratch_ / "answers.csv")
      << "disk,name,comment1,comment2,count\n"
         "1,FIRST DISK,\"letters, \"\"old\"\"\",  kept as typed,1\n" +
             scratch_ / "two.img" + ",\"TWO, B\",,last line,2\n";
  const std::string expected = KeyOneThenThree("one.img",
                                               "FIRST DISK\\rletters, \"old\"\\r"
                                               "  kept as typed\\r1\\r") +
                               KeyOneThenThree("two.img", "\"TWO, B\"\\r\\rlast line\\r2\\r");
  ASSERT_GT(expected.size(), 3000u);
  // The disks the answers name are the ones labelled, in their order.
  const Ran run = Catalogue("labels --answers answers.csv --printer out.prn");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Slurp(scratch_ / "out.prn"), expected);
  // A spool file takes each job after the ones before; "-" is standard output.
  ASSERT_EQ(Catalogue("labels --answers answers.csv --printer out.prn").status, 0);
  EXPECT_EQ(Slurp(scratch_ / "out.prn"), expected + expected);
  EXPECT_EQ(Sh("ls").out.find("out.prn."), std::string::npos);
  ASSERT_EQ(Catalogue("labels --answers answers.csv --printer - >stdout.prn").status, 0);
  EXPECT_EQ(Slurp(scratch_ / "stdout.prn"), expected);
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "-"));

  // With --date, the date printed is that one.
  ASSERT_EQ(Catalogue("labels --date 2026-12-22 --printer dated.prn 1").status, 0);
  EXPECT_NE(Slurp(scratch_ / "dated.prn").find("12-22-2026"), std::string::npos);
}

TEST_F(LabelsProgram, TheSheetInThePrinterIsRemembered) {
  const char* names[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
  for (const char* name : names) Disk(std::string(name) + ".img", name);
  std::ofstream(scratch_ / "answers.csv") << "disk,name,comment1\n1,ALPHA ONE,a note\n"
                                             "2,BRAVO TWO,b note\n3,CHARLIE THREE,c note\n"
                                             "4,DELTA FOUR,d note\n5,ECHO FIVE,e note\n";
  Ran run = Catalogue("labels --answers answers.csv --template 'Avery 5196' -o a.pdf 1 2 3");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sheet 1 cell 1 to sheet 1 cell 3"), std::string::npos) << run.err;
  run = Catalogue("labels --answers answers.csv --template 'avery 5196' -o b.pdf --not-labelled");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("2 label(s) on Avery 5196, sheet 1 cell 4 to sheet 1 cell 5"),
            std::string::npos)
      << run.err;
  run = Catalogue("sheets");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Avery 5196: sheet 1, 5 of 9 cells used; the next run starts at cell 6"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("|#5 ECHO FIVE   #|"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 6 -"), std::string::npos) << run.out;
  // Each label's name and comment can be searched for in the sheets drawn.
  const Ran text = Sh("pdftotext a.pdf - && pdftotext -layout b.pdf -");
  for (const char* phrase :
       {"ALPHA ONE", "BRAVO TWO", "CHARLIE THREE", "DELTA FOUR", "ECHO FIVE", "c note"})
    EXPECT_NE(text.out.find(phrase), std::string::npos) << phrase << "\n" << text.out;
  // One disk again, onto the next free cell; nothing is left without a label.
  run = Catalogue("labels --template 'Avery 5196' -o c.png --reprint 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sheet 1 cell 6 to sheet 1 cell 6"), std::string::npos) << run.err;
  EXPECT_EQ(Slurp(scratch_ / "c.png").substr(1, 3), "PNG");
  run = Catalogue("labels --template 'Avery 5196' -o d.pdf --not-labelled");
  EXPECT_NE(run.err.find("no disk to label"), std::string::npos) << run.err;
  // A first cell that holds a label is refused; a fresh sheet, drawn without recording it,
  // leaves the part-used sheet as it was.
  run = Catalogue("labels --template 'Avery 5196' -o e.pdf --first-cell 1 --reprint 1");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("holds a label (its used cells are 1-6)"), std::string::npos) << run.err;
  run = Catalogue("labels --template 'Avery 5196' -o e.pdf --first-cell 1 --new-sheet --dry-run 1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("sheet 2 cell 1 to sheet 2 cell 1 (--dry-run"), std::string::npos)
      << run.err;
  EXPECT_NE(Catalogue("sheets").out.find("sheet 1, 6 of 9 cells used"), std::string::npos);
  // What the output is drawn as, and the date, are checked before anything is drawn.
  const struct {
    const char* words;
    const char* refusal;
  } refused[] = {
      {"-o x.txt", "give a name ending in .pdf or .png, or --format pdf|png"},
      {"-o x.pdf --format svg", "--format takes pdf or png"},
      {"-o x.pdf --date 2027-02-31", "--date takes a day of the calendar"},
      {"-o x.pdf --date 2027-2-3", "--date takes a day of the calendar"},
  };
  for (const auto& test : refused) {
    run = Catalogue(std::string("labels --template 'Avery 5196' --dry-run 1 ") + test.words);
    EXPECT_EQ(run.status, 2) << test.words;
    EXPECT_NE(run.err.find(test.refusal), std::string::npos) << test.words << run.err;
  }
  ASSERT_EQ(Catalogue("labels --template 'Avery 5196' --dry-run --date 2028-02-29 --format png "
                      "--dpi 30 -o sheet.img 1")
                .status,
            0);
  EXPECT_EQ(Slurp(scratch_ / "sheet.img").substr(1, 3), "PNG");
}

TEST_F(LabelsProgram, ACalibrationIsRememberedPerProfileAndTemplate) {
  Disk("one.img", "FIRST");
  const auto keywords = [this](const std::string& pdf) {
    return Sh("pdfinfo " + pdf + " | grep Keywords || true").out;
  };
  ASSERT_EQ(Catalogue("labels --template 'Avery 5196' -o a.pdf --profile laser --offset 1,-2 "
                      "--scale 0.99 1")
                .status,
            0);
  EXPECT_NE(keywords("a.pdf").find("offset 1,-2 mm, scale 0.99"), std::string::npos);
  // The next run of that profile draws with it; another profile or template has its own.
  ASSERT_EQ(Catalogue("labels --template 'Avery 5196' -o b.pdf --profile laser --reprint 1").status,
            0);
  EXPECT_NE(keywords("b.pdf").find("offset 1,-2 mm, scale 0.99"), std::string::npos);
  ASSERT_EQ(Catalogue("labels --template 'Avery 5196' -o c.pdf --reprint 1").status, 0);
  EXPECT_EQ(keywords("c.pdf").find("offset"), std::string::npos);
  ASSERT_EQ(Catalogue("labels --template 'Avery 7664' -o d.pdf --profile laser --reprint 1").status,
            0);
  EXPECT_EQ(keywords("d.pdf").find("offset"), std::string::npos);
}

TEST_F(LabelsProgram, AnAnswersFileIsReadStrictlyAndEachRowIsAJob) {
  Sh("mkdir sub");
  Disk("sub/one.img", "ONE");
  Disk("two.img", "SAME");
  Disk("three.img", "SAME");
  // Every form a DISK takes, a header of any case with blanks, a byte-order mark, the counts the
  // dialogue's number question takes, and one disk on two rows: each row is a job, in order.
  std::ofstream(scratch_ / "good.csv") << "\xEF\xBB\xBF Disk , NAME ,count\r\n"
                                          "three.img,BY FILE NAME, 2\r\n"
                                          "sub/one.img,BY RELATIVE PATH,+1\r\n"
                                          "01,BY ID,1.0\r\n"
                                       << scratch_ / "two.img"
                                       << ",BY ABSOLUTE PATH,\r\n"
                                       << "one,BY LABEL,1\r\n";
  Ran run = Catalogue("labels --answers good.csv --printer good.prn");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string printed = Slurp(scratch_ / "good.prn");
  std::vector<std::size_t> at;
  for (const char* name :
       {"BY FILE NAME", "BY RELATIVE PATH", "BY ID", "BY ABSOLUTE PATH", "BY LABEL"})
    at.push_back(printed.find(name));
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << printed;
  EXPECT_EQ(at.back() == std::string::npos, false);
  EXPECT_NE(printed.find("BY FILE NAME", at[0] + 1), std::string::npos);  // its count of 2

  // Each refusal names the file, line and column; nothing is printed.
  const struct {
    std::string csv, refusal;
  } refused[] = {
      {"", "a.csv is empty"},
      {"disk,name\n", "a.csv has its header and no row"},
      {"disk,nmae\n1,x\n", "a.csv, line 1, column 6: the header names a column \"nmae\""},
      {"name,comment1\nX,y\n", "a.csv, line 1, column 1: the header has no column disk"},
      {"disk,Disk\n1,1\n", "a.csv, line 1, column 6: the header names the column disk twice"},
      {"disk,name\n1,a,b\n", "a.csv, line 2, column 5: 3 fields where the header names 2"},
      {"disk,name,count\n1,a\n", "a.csv, line 2, column 4: 2 fields where the header names 3"},
      {"disk,name\n1,b\n2,\"open\n3,c\n",
       "a.csv, line 3, column 3: the double quote that opens this field is not closed"},
      {"disk,name\n1,a\"b\"\n", "a.csv, line 2, column 4: a double quote inside a field"},
      {"disk,name\n1,\"a\"b\n", "a.csv, line 2, column 6: text after the closing double quote"},
      {"disk,name\nnosuch,a\n", "a.csv, line 2, column 1 (disk): no disk in the catalogue is"},
      {"disk,name\nsame,a\n", "a.csv, line 2, column 1 (disk): 'same' names 2 disks: 2 "},
      {"disk,count\n1,0\n", "a.csv, line 2, column 3 (count): \"0\" is refused"},
      {"disk,count\n1,40000\n", "a.csv, line 2, column 3 (count): \"40000\" is refused"},
      {"disk,count\n1,two\n", "a.csv, line 2, column 3 (count): \"two\" is refused"},
      {"disk,name\n1," + std::string(300, 'N') + "\n", "a.csv, line 2, column 3 (name): \"NNN"},
  };
  for (const auto& test : refused) {
    std::ofstream(scratch_ / "a.csv") << test.csv;
    run = Catalogue("labels --answers a.csv --printer a.prn");
    EXPECT_EQ(run.status, 1) << test.csv;
    EXPECT_NE(run.err.find(test.refusal), std::string::npos) << test.csv << "\n" << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "a.prn")) << test.csv;
  }
  // A volume label that several disks carry is refused on the command line too, the disks named.
  run = Catalogue("labels --printer a.prn same");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'same' names 2 disks: 2 " + scratch_ / "two.img" + " (SAME), 3 "),
            std::string::npos)
      << run.err;
}

TEST_F(LabelsProgram, ASignalMidJobLeavesNothingBesideTheTargetAndRecordsNoCell) {
  Disk("one.img", "ONE");
  std::ofstream(scratch_ / "big.csv") << "disk,count\n1,20000\n";
  // The job in the background, and the signal once its output is being written.
  const auto interrupted = [this](const std::string& signal,
                                  const std::string& output = "big.pdf") {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) +
              " labels --answers big.csv --template 'Avery 5196' --dpi 30 -o '" + output +
              "' </dev/null & pid=$!; for i in $(seq 400); do ls '" + output +
              "'.* >/dev/null 2>&1 && break; sleep 0.02; done; sleep 0.2; kill -" + signal +
              " $pid; wait $pid; echo status=$?; echo pid=$pid; ls");
  };
  Ran run = interrupted("TERM");
  EXPECT_NE(run.out.find("status=143"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("big.pdf"), std::string::npos) << run.out;
  // One PNG a page: all of them or none.
  run = interrupted("INT", "page-%d.png");
  EXPECT_NE(run.out.find("status=130"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("page-"), std::string::npos) << run.out;
  EXPECT_EQ(Catalogue("sheets").out.find("Avery 5196"), std::string::npos);

  // One ended by SIGKILL cannot clean up: what it leaves is named for the next run, which
  // removes it.
  run = interrupted("KILL");
  EXPECT_NE(run.out.find("status=137"), std::string::npos) << run.out << run.err;
  const std::size_t at = run.out.find("pid=");
  ASSERT_NE(at, std::string::npos);
  const std::string pid = run.out.substr(at + 4, run.out.find('\n', at) - at - 4);
  EXPECT_NE(run.out.find("big.pdf.quorvent-partial-" + pid), std::string::npos) << run.out;
  ASSERT_EQ(Catalogue("labels --template 'Avery 5196' -o big.pdf --reprint 1").status, 0);
  EXPECT_EQ(Sh("ls").out.find("big.pdf.quorvent-partial"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "big.pdf"));
}

// The box around the ink of one cell of a picture, in pixels from the cell's corner.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
  bool operator==(const InkBox&) const = default;
};

TEST_F(LabelsProgram, ATallerLabelIsDrawnWholeInItsOwnCellAndTheOthersKeepTheirPlace) {
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR"}) Disk(std::string(name) + ".img", name);
  // Two comments of 46 bytes make the second label three printer lines taller than the others.
  const std::string long_comment = "Backup of the accounts for the year nineteen99";
  ASSERT_EQ(long_comment.size(), 46u);
  std::ofstream(scratch_ / "answers.csv")
      << "disk,comment1,comment2\n1,,\n2," << long_comment << "," << long_comment << "\n3,,\n4,,\n";
  const Ran run =
      Catalogue("labels --answers answers.csv --template 'Avery 5196' --dpi 150 -o sheet.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("disk 2 (" + scratch_ / "TWO.img" + ") is drawn at "), std::string::npos)
      << run.err;
  for (const char* other : {"disk 1 ", "disk 3 ", "disk 4 ", "cut off"})
    EXPECT_EQ(run.err.find(other), std::string::npos) << run.err;

  // Avery 5196 at 150 dpi: cells of 2.75 inches from (0.125, 0.5), 3 side by side in each of
  // 3 rows 3 inches apart.
  cairo_surface_t* png = cairo_image_surface_create_from_png((scratch_ / "sheet.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(png),
            height = cairo_image_surface_get_height(png);
  const int stride = cairo_image_surface_get_stride(png);
  const unsigned char* data = cairo_image_surface_get_data(png);
  constexpr double kDpi = 150;
  const int side = static_cast<int>(2.75 * kDpi);
  std::array<InkBox, 9> ink;
  int outside = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + 4 * x, 4);
      if ((pixel & 0xFF) >= 128) continue;
      const int column = static_cast<int>((x / kDpi - 0.125) / 2.75);
      const int row = static_cast<int>((y / kDpi - 0.5) / 3);
      const int cx = x - static_cast<int>((0.125 + 2.75 * column) * kDpi);
      const int cy = y - static_cast<int>((0.5 + 3 * row) * kDpi);
      // Ink cut at a cell's edge would touch it: every dot keeps two pixels clear of it.
      if (x / kDpi < 0.125 || y / kDpi < 0.5 || column > 2 || row > 2 || cx < 2 || cy < 2 ||
          cx >= side - 2 || cy >= side - 2) {
        ++outside;
        continue;
      }
      InkBox& box = ink[static_cast<std::size_t>(row * 3 + column)];
      box = {std::min(box.left, cx), std::min(box.top, cy), std::max(box.right, cx),
             std::max(box.bottom, cy)};
    }
  }
  cairo_surface_destroy(png);
  EXPECT_EQ(outside, 0);
  for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(ink[cell].Empty(), cell >= 4) << cell + 1;
  // The labels after the taller one are where the first one is in its cell, not a line lower.
  EXPECT_EQ(ink[2], ink[0]);
  EXPECT_EQ(ink[3], ink[0]);
  EXPECT_GT(ink[1].bottom - ink[1].top, ink[0].bottom - ink[0].top);

  // An answer that makes a label longer is told as it is given, and where it matters most.
  const Ran noted = Catalogue("note 1 --comment '" + long_comment.substr(0, 42) + "'");
  EXPECT_NE(noted.err.find("warning: disk 1 (" + scratch_ / "ONE.img" +
                           "): its answers make its label 1 printer line longer"),
            std::string::npos)
      << noted.err;
  const Ran printed = Catalogue("labels --printer label.prn 1");
  EXPECT_NE(printed.err.find("every label printed after it lands 1 printer line lower"),
            std::string::npos)
      << printed.err;
}

}  // namespace
}  // namespace catalogue
