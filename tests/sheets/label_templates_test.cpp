// Reading label-sheet templates: units, paper sizes, equivalent parts, cell order, and the
// templates that cannot be used, from small files written as the label designer writes them.
#include "sheets/label_templates.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "sheets/paper_layout.h"
#include "sheets/template_folders.h"
#include "support/run_program.h"

namespace quorvent::sheets {
namespace {

using test::TempDir;
using test::WriteFile;

// The size attribute of a template names one of these ids. Only two are listed, so that "Legal" is
// unknown in the cases below.
constexpr const char* kPapers = R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)";

// The body goes in unescaped, so it has to be well-formed XML itself.
std::string Templates(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<Glabels-templates>\n" + body + "</Glabels-templates>\n";
}

TEST(LabelTemplates, ReadsUnitsPaperEquivalentsAndCellOrder) {
  TempDir dir;
  WriteFile(dir / "paper-sizes.xml", kPapers);
  WriteFile(dir / "test-templates.xml", Templates(R"(
  <Template brand="Acme" part="D1" size="A4" _description="Diskette labels">
    <Label-rectangle id="0" width="70mm" height="71.9mm" round="0.25cm">
      <Markup-margin size="5"/>
      <Layout nx="2" ny="1" x0="17mm" y0="150mm" dx="104.5mm" dy="72mm"/>
      <Layout nx="2" ny="1" x0="17mm" y0="5mm" dx="104.5mm" dy="72mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="D1-B" equiv="d1" _description="Diskette labels, blue"/>
  <Template brand="Acme" part="P" size="Other" width="288" height="2in" _description="Tags">
    <Label-round id="0" radius="0.5in"><Layout nx="1" ny="1" x0="1pc" y0="0" dx="0" dy="0"/></Label-round>
  </Template>
)"));
  std::string error;
  // A failure of the whole load comes back through error, whereas a fault in one template or file
  // is listed in problems and leaves the catalogue usable.
  const auto catalogue = LoadTemplates(dir.path(), error);
  ASSERT_TRUE(catalogue) << error;
  EXPECT_TRUE(catalogue->problems.empty());
  // A template that only names an equivalent counts as one of its own.
  ASSERT_EQ(catalogue->templates.size(), 3u);

  // The lookup ignores case and extra blanks.
  const LabelTemplate* d1 = FindTemplate(*catalogue, "  ACME   d1 ");
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->paper_name, "A4");
  // Lengths are kept in points, 72 to the inch, so 210 mm is about 595.28. Metric values rarely
  // come out exact, hence the tolerance.
  EXPECT_NEAR(d1->paper_width, 210 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(d1->label_width, 70 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(d1->corner_radius, 2.5 * 72 / 25.4, 1e-9);
  EXPECT_EQ(LabelSizeText(*d1), "70 x 71.9 mm");
  // Cells are numbered down the sheet and along each row, whatever order the layouts take.
  ASSERT_EQ(d1->cells.size(), 4u);
  // The layout at 5 mm is written second in the file, yet its row comes first. Cell 1 is its
  // right-hand neighbour at 17 + 104.5 = 121.5 mm, and cell 2 opens the row at 150 mm.
  EXPECT_NEAR(d1->cells[0].y, 5 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(d1->cells[1].x, (17 + 104.5) * 72 / 25.4, 1e-9);
  EXPECT_NEAR(d1->cells[2].y, 150 * 72 / 25.4, 1e-9);
  EXPECT_TRUE(IsDisketteTemplate(*d1));

  // This one is written with neither paper nor shape. It takes cells and label size from D1, found
  // through the lower-case "d1", and keeps its own name and description.
  const LabelTemplate* blue = FindTemplate(*catalogue, "Acme D1-B");
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->Name(), "Acme D1-B");
  EXPECT_EQ(blue->description, "Diskette labels, blue");
  EXPECT_EQ(blue->cells.size(), 4u);
  EXPECT_EQ(blue->label_height, d1->label_height);

  const LabelTemplate* tag = FindTemplate(*catalogue, "acme p");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->paper_width, 288);  // no unit: points
  EXPECT_EQ(tag->paper_height, 144);
  // A size of "Other" has no name to look up, so one is made from the measurements: 288 / 72 = 4
  // and 144 / 72 = 2.
  EXPECT_EQ(tag->paper_name, "4 x 2 in");
  EXPECT_EQ(tag->outline, LabelOutline::kEllipse);
  // A round label is given by its radius, so its width is twice 0.5 inch, or 72 points.
  EXPECT_EQ(tag->label_width, 72);
  // One pica is 12 points.
  EXPECT_EQ(tag->cells[0].x, 12);
  EXPECT_FALSE(IsDisketteTemplate(*tag));
}

TEST(LabelTemplates, TemplatesThatCannotBeUsedSayWhy) {
  // Each body has one fault. A width of "0" is a readable length that leaves no label, while
  // "1furlong" cannot be read at all. The 100 x 100 grid asks for 10000 labels against a limit of
  // 1000. An equivalent is looked up under the same brand, so equiv="7" is reported as B 7.
  const struct {
    const char* body;
    const char* problem;
  } cases[] = {
      {R"(<Template brand="B" part="1" size="Legal"><Label-rectangle width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>)",
       "unknown paper size \"Legal\""},
      {R"(<Template brand="B" part="1" size="A4"><Label-rectangle width="1furlong" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>)",
       "bad length width=\"1furlong\""},
      {R"(<Template brand="B" part="1" size="A4"><Label-rectangle width="0" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>)",
       "the label has no size"},
      {R"(<Template brand="B" part="1" size="A4"><Label-rectangle width="1in" height="1in"><Layout nx="0" ny="1"/></Label-rectangle></Template>)",
       "bad nx=\"0\""},
      {R"(<Template brand="B" part="1" size="A4"><Label-rectangle width="1in" height="1in"><Layout nx="100" ny="100"/></Label-rectangle></Template>)",
       "more than 1000 labels"},
      {R"(<Template brand="B" part="1" size="A4"><Label-rectangle width="1in" height="1in"/></Template>)",
       "no layout of labels"},
      {R"(<Template brand="B" part="1" size="A4"/>)", "no label shape"},
      {R"(<Template brand="B" part="1" size="Other" width="-3in" height="1in"><Label-rectangle width="1in" height="1in"><Layout/></Label-rectangle></Template>)",
       "bad paper size"},
      {R"(<Template brand="B" part="1" equiv="7"/>)", "the equivalent template B 7 is missing"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that the problem found can only come from this body.
    TempDir dir;
    WriteFile(dir / "paper-sizes.xml", kPapers);
    WriteFile(dir / "b-templates.xml", Templates(c.body));
    std::string error;
    const auto catalogue = LoadTemplates(dir.path(), error);
    ASSERT_TRUE(catalogue) << error;
    // A rejected template is missing from the normal lookup but can still be found among the
    // problems under its name, again in either case.
    EXPECT_EQ(FindTemplate(*catalogue, "B 1"), nullptr) << c.problem;
    const TemplateProblem* problem = FindProblem(*catalogue, "b 1");
    ASSERT_NE(problem, nullptr) << c.problem;
    // Looks for a part of the text, so the message may say more around it.
    EXPECT_NE(problem->text.find(c.problem), std::string::npos) << problem->text;
  }

  // Templates of one's own use the installed paper sizes when they come without.
  {
    // There is no paper-sizes.xml in this folder, so US-Letter has to be resolved from elsewhere.
    // The .template ending is picked up as well as -templates.xml.
    TempDir own;
    WriteFile(
        own / "mine.template",
        Templates(
            R"(<Template brand="Own" part="1" size="US-Letter"><Label-rectangle width="1in" height="1in"><Layout nx="1" ny="1"/></Label-rectangle></Template>)"));
    std::string error;
    const auto catalogue = LoadTemplates(own.path(), error);
    ASSERT_TRUE(catalogue) << error;
    const LabelTemplate* mine = FindTemplate(*catalogue, "own 1");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->paper_height, 11 * 72);
  }

  // A file that is not XML is named; the other files still count.
  TempDir dir;
  WriteFile(dir / "paper-sizes.xml", kPapers);
  WriteFile(dir / "broken-templates.xml", "<Glabels-templates><Template");
  std::string error;
  const auto catalogue = LoadTemplates(dir.path(), error);
  ASSERT_TRUE(catalogue) << error;
  // The truncated file counts as one problem, and the load itself still succeeds.
  ASSERT_EQ(catalogue->problems.size(), 1u);
  EXPECT_NE(catalogue->problems[0].text.find("broken-templates.xml: "), std::string::npos);
}

// QUORVENT's own diskette sheets: found beside the program, usable with no other template
// installed (paper sizes of their own), every label inside its paper, and first in the default
// set, where a sheet that the designer's templates have too is there once.
TEST(LabelTemplates, OwnDisketteSheetsStandAloneAndComeFirst) {
  const std::optional<std::string> own = OwnTemplateFolder();
  ASSERT_TRUE(own);
  std::string error;
  const auto sheets = LoadTemplates(*own, error);
  ASSERT_TRUE(sheets) << error;
  // Reports each problem without stopping, so one run shows them all.
  for (const TemplateProblem& problem : sheets->problems)
    ADD_FAILURE() << problem.name << ": " << problem.text;
  const struct {
    const char* name;
    std::size_t cells;
    const char* paper;
  } kKnown[] = {{"Avery 5196", 9, "US Letter"},  {"Avery 8196", 9, "US Letter"},
                {"Avery 6490", 15, "US Letter"}, {"Avery 7664", 8, "A4"},
                {"Avery 8666", 10, "A4"},        {"Herma 8803", 10, "A4"},
                {"Hama 50465", 15, "A4"},        {"PEARL VM-5221", 12, "A4"}};
  for (const auto& known : kKnown) {
    const LabelTemplate* sheet = FindTemplate(*sheets, known.name);
    // The sheet is dereferenced next, so a missing one ends the test and prints its name.
    ASSERT_NE(sheet, nullptr) << known.name;
    EXPECT_EQ(sheet->cells.size(), known.cells) << known.name;
    EXPECT_EQ(sheet->paper_name, known.paper) << known.name;
  }
  for (const LabelTemplate& sheet : sheets->templates) {
    EXPECT_TRUE(IsDisketteTemplate(sheet)) << sheet.Name();
    for (const SheetPoint& cell : sheet.cells) {
      // A cell is the label's upper left corner, in points from the sheet's corner. The slack of
      // 0.01 point, about 0.0035 mm, absorbs rounding in the conversion from millimetres.
      EXPECT_GE(cell.x, -0.01) << sheet.Name();
      EXPECT_GE(cell.y, -0.01) << sheet.Name();
      // The far edge is the corner plus the label's size, so a label that starts on the paper but
      // runs off it fails.
      EXPECT_LE(cell.x + sheet.label_width, sheet.paper_width + 0.01) << sheet.Name();
      EXPECT_LE(cell.y + sheet.label_height, sheet.paper_height + 0.01) << sheet.Name();
    }
  }

  // An empty folder name asks for the default set, which holds these sheets together with whatever
  // templates are installed.
  const auto all = LoadTemplates("", error);
  ASSERT_TRUE(all) << error;
  int named = 0;
  // The comparison adds 1 for each match, so a sheet listed twice would give 2.
  for (const LabelTemplate& sheet : all->templates) named += sheet.Name() == "Avery 5196";
  EXPECT_EQ(named, 1);
  // Only a lower bound, since the number of installed templates varies between machines.
  EXPECT_GE(all->templates.size(), sheets->templates.size());
}

TEST(LabelTemplates, LengthsTakeTheDesignersUnits) {
  // A bare number is taken as points.
  EXPECT_EQ(ParseLength("72"), 72);
  EXPECT_EQ(ParseLength("72pt"), 72);
  EXPECT_EQ(ParseLength("1.5in"), 108);
  EXPECT_EQ(ParseLength("1pc"), 12);
  // 25.4 has no exact binary form, so the metric units are compared with a tolerance.
  EXPECT_NEAR(*ParseLength("25.4mm"), 72, 1e-9);
  EXPECT_NEAR(*ParseLength("2.54cm"), 72, 1e-9);
  // The unit must follow the number directly, and a unit alone is no length. The usual number
  // parsers accept "nan", so it has to be refused explicitly.
  EXPECT_EQ(ParseLength("3 in"), std::nullopt);
  EXPECT_EQ(ParseLength("in"), std::nullopt);
  EXPECT_EQ(ParseLength("nan"), std::nullopt);
}

TEST(PaperLayout, RefusesMorePagesThanAPreviewDraws) {
  std::int64_t pages = 0;
  // Counts the pages handed over; returning nullopt lets the layout go on to the next one.
  const auto layout = MakeContinuousLayout({}, [&](const Page&) {
    ++pages;
    return std::nullopt;
  });
  std::vector<PlacedGlyph> glyphs(1);
  glyphs[0].code = 'X';
  // Pages count from 0, so this is the top of the last page allowed.
  glyphs[0].y = (kMaxPages - 1) * layout->geometry().page_length;
  EXPECT_EQ(layout->Take(glyphs, {}), std::nullopt);
  EXPECT_EQ(layout->Finish(), std::nullopt);
  // One glyph is enough to produce the full number, because the blank pages before it are handed
  // over too. The count is read after Finish, which ends the last page.
  EXPECT_EQ(pages, kMaxPages);

  // A new layout, as the first one has been finished.
  const auto longer = MakeContinuousLayout({}, [](const Page&) { return std::nullopt; });
  // One page further down is page 100001, and Take refuses it at once with a message rather than
  // leaving it to Finish.
  glyphs[0].y = kMaxPages * longer->geometry().page_length;
  const auto refusal = longer->Take(glyphs, {});
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("more than the 100000 pages"), std::string::npos) << *refusal;
}

}  // namespace
}  // namespace quorvent::sheets
