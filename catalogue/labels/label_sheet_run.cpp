/*
 * Turns the options of a labels run into sheets drawn as a PDF or PNG, and into records of the
 * cells used. TakeSheetRun checks the options and fills in the template's own name and its
 * capacity, which PrintOnSheets relies on. PrintOnSheets settles the calibration, plans the cells,
 * draws and records inside one transaction. The planned cells and the copies of the disks' labels
 * run in parallel, and drawing, recording and the notes on smaller labels all depend on that
 * order.
 */
#include "catalogue/labels/label_sheet_run.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "catalogue/arguments.h"
#include "catalogue/labels/label_cells.h"
#include "catalogue/labels/label_choice.h"
#include "catalogue/labels/label_job.h"
#include "catalogue/labels/label_records.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/label_templates.h"
#include "sheets/paper_layout.h"

namespace catalogue {
namespace {

constexpr const char* kDefaultProfile = "default";

// "X,Y" millimetres.
std::pair<double, double> ParseOffset(const std::string& text) {
  double x, y;
  char rest;
  // The trailing %c catches anything after the second number: "2,-1.5" fills two fields and
  // passes, "2,-1.5mm" fills three and is refused, and so is "2", which fills one. The count is
  // tested first, so x and y are read only once both are set.
  if (std::sscanf(text.c_str(), "%lf,%lf%c", &x, &y, &rest) != 2 || std::abs(x) > 50 ||
      std::abs(y) > 50)
    throw UsageError("--offset takes X,Y in millimetres, -50 to 50 each: " + text);
  return {x, y};
}

// The printer's calibration for the run: what is given (and then remembered), else what was
// remembered for the profile and template.
Calibration CalibrationFor(Store& store, const SheetRun& run) {
  // With nothing remembered this starts at offset 0,0 and scale 1. An option given replaces its
  // own part alone.
  Calibration calibration =
      LoadCalibration(store, run.profile, run.template_name).value_or(Calibration{});
  if (run.offset) std::tie(calibration.offset_x, calibration.offset_y) = ParseOffset(*run.offset);
  if (run.scale) {
    char* end = nullptr;
    calibration.scale = std::strtod(run.scale->c_str(), &end);
    // The range tests are negated so that NaN, which strtod accepts, is refused as well.
    if (end == run.scale->c_str() || *end != '\0' || !(calibration.scale >= 0.5) ||
        !(calibration.scale <= 2))
      throw UsageError("--scale takes a factor from 0.5 to 2: " + *run.scale);
  }
  return calibration;
}

// Draws the labels onto the sheets, in the cells of `plan`, as they are composed; gives the
// labels drawn smaller.
std::vector<quorvent::sheets::SmallerLabel> DrawSheets(
    const SheetRun& run, const Calibration& calibration, const CellPlan& plan,
    const std::vector<DiskLabel>& labels, const std::string& date, const ListingOf& listing_of) {
  quorvent::sheets::DrawOptions options;
  options.output = run.output;
  options.png = run.png;
  options.dpi = run.dpi;
  options.template_name = run.template_name;
  if (run.templates) options.template_folder = *run.templates;
  // The drawing numbers cells from 0 across the sheets of this run, while the plan counts cells
  // from 1 on numbered sheets. With a capacity of 10 and a first sheet 7, sheet 7 cell 3 becomes 2
  // and sheet 8 cell 1 becomes 10. front() needs at least one planned label.
  const std::int64_t first_sheet = plan.labels.front().sheet;
  for (const SheetCell& cell : plan.labels) {
    options.cells.push_back((cell.sheet - first_sheet) * run.capacity + cell.cell - 1);
  }
  options.offset_x_mm = calibration.offset_x;
  options.offset_y_mm = calibration.offset_y;
  options.scale = calibration.scale;
  quorvent::sheets::DrawJob job(options, [](const std::string& note) {
    std::fprintf(stderr, "quorvent-catalogue: %s\n", quorvent::TerminalLines(note).c_str());
  });
  // An error at the start skips both the feeding and the finish; one left by the feeding skips the
  // finish. Either way it is thrown below.
  std::optional<std::string> error = job.Start();
  if (!error) {
    StreamLabelBytes(
        labels, date,
        [&job, &error](std::string_view piece) {
          error = job.Feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
          return !error;
        },
        listing_of);
  }
  std::size_t pages = 0;
  if (!error) error = job.Finish(pages);
  if (error) throw StoreError(*error);
  return job.smaller_labels();
}

// Names the disks whose labels were drawn smaller, to keep all their ink in their cells: the
// copies of one job in one line.
void NoteSmallerLabels(const std::vector<quorvent::sheets::SmallerLabel>& smaller,
                       const std::vector<DiskLabel>& labels, const CellPlan& plan) {
  std::size_t label = 0;
  std::int64_t first = 0;  // the first label of labels[label]
  for (std::size_t i = 0; i < smaller.size();) {
    const quorvent::sheets::SmallerLabel& drawn = smaller[i];
    // Moves on to the job that owns this label. With counts 3 and 2, label 3 passes the first job,
    // since 0 + 3 <= 3, and lands on the second with first = 3. The position never moves back, so
    // the smaller labels must come in rising order.
    while (label < labels.size() && first + labels[label].count <= drawn.label)
      first += labels[label++].count;
    if (label == labels.size()) break;
    // The run of copies of this job drawn at the same size.
    std::size_t last = i;
    // A run ends at a gap, at the job's last copy or at another percentage. With counts 3 and 2,
    // labels 1, 2 and 3 all at 90% give two lines: 1 to 2 for the first job and 3 for the second.
    while (last + 1 < smaller.size() && smaller[last + 1].label == smaller[last].label + 1 &&
           smaller[last + 1].label < first + labels[label].count &&
           smaller[last + 1].percent == drawn.percent)
      ++last;
    // A label's number is also its index in the plan, because the plan holds one cell for each
    // copy in the order drawn.
    const SheetCell& from = plan.labels[static_cast<std::size_t>(drawn.label)];
    const SheetCell& to = plan.labels[static_cast<std::size_t>(smaller[last].label)];
    std::string where =
        "sheet " + std::to_string(from.sheet) + " cell " + std::to_string(from.cell);
    if (last > i) {
      where = std::to_string(last - i + 1) + " labels, " + where + " to sheet " +
              std::to_string(to.sheet) + " cell " + std::to_string(to.cell);
    }
    std::fprintf(stderr,
                 "quorvent-catalogue: disk %lld (%s) is drawn at %d%% (%s): its label is taller "
                 "than the others\n",
                 static_cast<long long>(labels[label].disk),
                 quorvent::TerminalText(labels[label].place).c_str(), drawn.percent, where.c_str());
    i = last + 1;
  }
}

// Whether the sheets are drawn as PNG: --format pdf|png, else the output's extension (.pdf or
// .png, in any case); any other is refused rather than given a PDF under a wrong name.
bool TakeFormat(Arguments& arguments, const std::string& output) {
  // A given format wins over the extension, so -o labels.out with --format png is accepted.
  if (auto format = arguments.Value("--format")) {
    if (*format != "pdf" && *format != "png")
      throw UsageError("--format takes pdf or png: " + *format);
    return *format == "png";
  }
  std::string extension = std::filesystem::path(output).extension().string();
  // The cast matters because tolower is undefined for negative values, which bytes beyond ASCII
  // can have in a plain char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".pdf" || extension == ".png") return extension == ".png";
  throw UsageError("-o " + output +
                   ": the sheets are drawn as a PDF or a PNG; give a name ending in .pdf or .png, "
                   "or --format pdf|png");
}

}  // namespace

SheetRun TakeSheetRun(Arguments& arguments, bool to_printer) {
  SheetRun run;
  run.template_name = arguments.Value("--template").value_or("");
  std::optional<std::string> output = arguments.Value("--output");
  // When both spellings are given, -o wins over --output.
  if (auto short_output = arguments.Value("-o")) output = short_output;
  run.output = output.value_or("");
  if (auto first = arguments.Value("--first-cell")) {
    char* end = nullptr;
    const long cell = std::strtol(first->c_str(), &end, 10);
    // The upper bound also catches a number too large for strtol, which comes back as LONG_MAX,
    // and keeps the cast to int lossless. The template's capacity is not known yet, so it plays no
    // part here.
    if (end == first->c_str() || *end != '\0' || cell < 1 || cell > 10000)
      throw UsageError("--first-cell takes a cell number from 1: " + *first);
    run.first_cell = static_cast<int>(cell);
  }
  run.profile = arguments.Value("--profile").value_or(kDefaultProfile);
  run.offset = arguments.Value("--offset");
  run.scale = arguments.Value("--scale");
  run.templates = arguments.Value("--templates");
  if (auto dpi = arguments.Value("--dpi")) {
    char* end = nullptr;
    run.dpi = std::strtod(dpi->c_str(), &end);
    if (end == dpi->c_str() || *end != '\0' || !(run.dpi >= 30) || !(run.dpi <= 1200))
      throw UsageError("--dpi takes a PNG resolution from 30 to 1200: " + *dpi);
  }
  const bool sheets = !run.template_name.empty();
  // Exactly one destination must be chosen: the two are equal when a printer and a template are
  // both given, or neither is.
  if (sheets == to_printer)
    throw UsageError("labels go to --printer DEST or onto --template NAME -o FILE.pdf|png");
  if (sheets && run.output.empty()) throw UsageError("--template needs -o FILE.pdf or FILE.png");
  if (sheets) run.png = TakeFormat(arguments, run.output);
  run.new_sheet = arguments.Flag("--new-sheet");
  run.dry_run = arguments.Flag("--dry-run");
  // --dry-run is not in this test because a run to a printer takes it too.
  if (!sheets &&
      (run.first_cell || run.new_sheet || run.offset || run.scale || !run.output.empty()))
    throw UsageError("--first-cell, --new-sheet, --offset, --scale and -o go with --template");
  if (sheets) {
    const quorvent::sheets::LabelTemplate sheet =
        LabelSheetTemplate(run.template_name, run.templates);
    // The part-used sheet and the calibration are looked up by this name, so the template's own
    // name replaces the one typed.
    run.template_name = sheet.Name();
    run.capacity = static_cast<int>(sheet.cells.size());
  }
  return run;
}

void PrintOnSheets(Store& store, const SheetRun& run, const std::vector<DiskLabel>& labels,
                   const LabelDate& date) {
  // Held from reading the part-used sheet to recording the cells used, so that two runs at
  // once never put their labels into the same cells; a run that fails records nothing.
  Transaction transaction(store.db());
  const Calibration calibration = CalibrationFor(store, run);
  int count = 0;
  for (const DiskLabel& label : labels) count += label.count;
  CellPlan plan;
  // The cells are settled before anything is drawn, so a choice PlanCells rejects ends the run as
  // a usage error with no sheet begun.
  try {
    plan = PlanCells(run.capacity, PartUsedSheet(store, run.template_name), run.first_cell, count,
                     run.new_sheet);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  // Drawing comes before recording: if it throws, the commit is never reached.
  const std::vector<quorvent::sheets::SmallerLabel> smaller =
      DrawSheets(run, calibration, plan, labels, date.printed, ListingsOf(store));
  std::vector<PlacedLabel> placed;
  for (const SheetCell& cell : plan.skipped) placed.push_back({std::nullopt, "", cell});
  std::size_t next = 0;
  // Hands out the planned cells copy by copy: with counts 2 and 1 the first disk takes entries 0
  // and 1 and the second takes entry 2. The plan must hold as many cells as the counts add up to.
  for (const DiskLabel& label : labels) {
    for (int copy = 0; copy < label.count; ++copy)
      placed.push_back({label.disk, label.name_utf8, plan.labels[next++]});
  }
  if (!run.dry_run) {
    RecordLabels(store, run.template_name, date.recorded, placed);
    // Saves the merged values, not just the option given: with 2,1 remembered as the offset, a run
    // with --scale 0.98 alone saves 2,1 and 0.98.
    if (run.offset || run.scale)
      SaveCalibration(store, run.profile, run.template_name, calibration);
    transaction.Commit();
  }
  const SheetCell &first = plan.labels.front(), &last = plan.labels.back();
  std::fprintf(
      stderr, "quorvent-catalogue: %d label(s) on %s, sheet %lld cell %d to sheet %lld cell %d%s\n",
      count, run.template_name.c_str(), static_cast<long long>(first.sheet), first.cell,
      static_cast<long long>(last.sheet), last.cell,
      run.dry_run ? " (--dry-run: no cell recorded)" : "");
  NoteSmallerLabels(smaller, labels, plan);
}

}  // namespace catalogue
