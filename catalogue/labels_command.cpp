// labels: one label job for the chosen disks, onto a printer or onto the sheets of a template,
// and sheets: the part-used sheet of each template.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/labels/answers.h"
#include "catalogue/labels/answers_file.h"
#include "catalogue/labels/label_cells.h"
#include "catalogue/labels/label_job.h"
#include "catalogue/labels/label_records.h"
#include "collection/search.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/errors.h"
#include "services/outside_text.h"
#include "services/platform/linux_printer.h"
#include "services/printer.h"
#include "sheets/draw_job.h"
#include "sheets/draw_options.h"
#include "sheets/label_templates.h"
#include "sheets/paper_layout.h"
#include "sheets/partial_files.h"

namespace catalogue {

namespace {

constexpr const char* kDefaultProfile = "default";

// The date printed on the labels: YYYY-MM-DD given, else today; as the label prints it
// (MM-DD-YYYY) and as the records keep it.
struct LabelDate {
  std::string printed;
  std::string recorded;
};

LabelDate DateOf(const std::optional<std::string>& given) {
  int year, month, day;
  if (given) {
    char rest;
    const bool read = given->size() == 10 &&
                      std::sscanf(given->c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) == 3;
    // A day of the calendar: no 31 April, 29 February only in a leap year.
    if (!read ||
        !std::chrono::year_month_day(std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day)))
             .ok() ||
        year < 1980 || year > 9999)
      throw UsageError("--date takes a day of the calendar, YYYY-MM-DD from 1980: " + *given);
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
  }
  char printed[40], recorded[40];
  std::snprintf(printed, sizeof printed, "%02d-%02d-%04d", month, day, year);
  std::snprintf(recorded, sizeof recorded, "%04d-%02d-%02d", year, month, day);
  return {printed, recorded};
}

std::string ReadAll(const std::string& name) {
  if (name == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::ifstream in(name, std::ios::binary);
  if (!in) throw StoreError("cannot read the answers " + name);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the command line chose: disks named, a search, the disks without a label, or every disk.
struct Selection {
  std::optional<std::string> reprint, find, tag, location;
  bool not_labelled = false;
  std::vector<std::string> named;
};

Selection TakeSelection(Arguments& arguments) {
  Selection selection;
  selection.reprint = arguments.Value("--reprint");
  selection.find = arguments.Value("--find");
  selection.not_labelled = arguments.Flag("--not-labelled");
  selection.tag = arguments.Value("--tag");
  selection.location = arguments.Value("--location");
  selection.named = arguments.Operands();
  if (selection.reprint && (selection.find || selection.not_labelled || selection.tag ||
                            selection.location || !selection.named.empty()))
    throw UsageError("--reprint DISK labels that one disk: leave out the other choices");
  return selection;
}

// Each label's listing, made from its disk's record as it is printed.
ListingOf ListingsOf(Store& store) {
  return [&store](const DiskLabel& label) { return TempListing(store.Load(label.disk)); };
}

// One label job of the run: a disk, and the row of the answers file that asks for it, if one
// does.
struct LabelRequest {
  DiskSummary disk;
  const AnswerRow* row = nullptr;
};

// Disks by their image paths, then members, as a person finds them in the collection.
void SortByPlace(std::vector<DiskSummary>& disks) {
  std::stable_sort(disks.begin(), disks.end(), [](const DiskSummary& a, const DiskSummary& b) {
    return std::tie(a.image, a.member) < std::tie(b.image, b.member);
  });
}

// Every refusal of the answers file at once, each with its place, before anything is printed:
// a disk the catalogue does not know (or names ambiguously), an answer the dialogue would not
// take, a count it would not take.
std::vector<DiskSummary> CheckAnswerRows(Store& store, const std::vector<AnswerRow>& rows,
                                         const std::string& file) {
  std::vector<DiskSummary> disks;
  std::string refusals;
  auto refuse = [&](const AnswerRow& row, const char* field, const std::string& why) {
    refusals += (refusals.empty() ? "" : "\nquorvent-catalogue: ") + AnswerPlace(file, row, field) +
                ": " + why;
  };
  for (const AnswerRow& row : rows) {
    try {
      disks.push_back(store.ResolveOne(row.disk));
    } catch (const StoreError& error) {
      refuse(row, "disk", error.what());
    }
    for (const RefusedAnswer& answer : RefusedAnswers(row.name, row.comment1, row.comment2))
      refuse(row, answer.field, "\"" + answer.answer + "\" is refused: " + answer.why);
    std::string why;
    if (row.count && !row.count->empty() && !LabelCount(*row.count, why))
      refuse(row, "count", "\"" + *row.count + "\" is refused: " + why);
  }
  if (!refusals.empty()) throw StoreError(refusals + "\nquorvent-catalogue: nothing was printed");
  return disks;
}

// The disks a selection names, each once: in the order named, else by their image paths.
std::vector<DiskSummary> SelectedDisks(Store& store, const Selection& selection) {
  std::vector<DiskSummary> chosen;
  if (selection.reprint) {
    chosen.push_back(store.ResolveOne(*selection.reprint));
  } else if (!selection.named.empty()) {
    for (const std::string& name : selection.named) chosen.push_back(store.ResolveOne(name));
  } else {
    if (selection.find) {
      std::set<std::int64_t> seen;
      for (const Hit& hit : Search(store, {*selection.find, std::nullopt, std::nullopt})) {
        if (seen.insert(hit.disk).second)
          chosen.push_back(store.ResolveOne(std::to_string(hit.disk)));
      }
    } else {
      chosen = store.AllDisks();
    }
    SortByPlace(chosen);
  }
  // A tag or a place narrows what the rest chose (every disk, when nothing else did).
  std::optional<std::set<std::int64_t>> tagged, kept_at;
  if (selection.tag) tagged = DisksTagged(store.db(), *selection.tag);
  if (selection.location) kept_at = DisksAt(store.db(), *selection.location);
  std::vector<DiskSummary> disks;
  std::set<std::int64_t> seen;
  for (const DiskSummary& disk : chosen) {
    if (!seen.insert(disk.id).second) continue;
    if (selection.not_labelled && IsLabelled(store, disk.id)) continue;
    if ((tagged && !tagged->count(disk.id)) || (kept_at && !kept_at->count(disk.id))) continue;
    disks.push_back(disk);
  }
  return disks;
}

bool Chooses(const Selection& selection) {
  return selection.reprint || selection.find || selection.not_labelled || selection.tag ||
         selection.location || !selection.named.empty();
}

// The jobs of the run. Without another choice, each row of the answers file is a job, in the
// file's order; with one, each disk chosen is labelled with its rows (or its note), and a row
// for a disk not chosen is told, not silently dropped.
std::vector<LabelRequest> ChooseJobs(Store& store, const Selection& selection,
                                     const std::vector<AnswerRow>& rows,
                                     const std::vector<DiskSummary>& row_disks) {
  std::vector<LabelRequest> jobs;
  if (!Chooses(selection) && !rows.empty()) {
    for (std::size_t i = 0; i < rows.size(); ++i) jobs.push_back({row_disks[i], &rows[i]});
    return jobs;
  }
  const std::vector<DiskSummary> disks = SelectedDisks(store, selection);
  std::set<std::int64_t> chosen;
  for (const DiskSummary& disk : disks) {
    chosen.insert(disk.id);
    bool asked = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (row_disks[i].id != disk.id) continue;
      jobs.push_back({disk, &rows[i]});
      asked = true;
    }
    if (!asked) jobs.push_back({disk, nullptr});
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (chosen.contains(row_disks[i].id)) continue;
    std::fprintf(stderr,
                 "quorvent-catalogue: the answers on line %d for disk %lld are not used: it is "
                 "not among the disks chosen\n",
                 rows[i].line, static_cast<long long>(row_disks[i].id));
  }
  return jobs;
}

// The answers of a job: its row's, else the disk's note, else the defaults.
LabelAnswersText AnswersFor(Store& store, const LabelRequest& job, const DiskRecord& record) {
  LabelAnswersText answers;
  const DiskNote note = store.Note(job.disk.id);
  answers.name = note.name.value_or(DefaultDiskName(record));
  answers.comment1 = note.comment1.value_or("");
  answers.comment2 = note.comment2.value_or("");
  if (const AnswerRow* row = job.row) {
    if (row->name) answers.name = *row->name;
    if (row->comment1) answers.comment1 = *row->comment1;
    if (row->comment2) answers.comment2 = *row->comment2;
    if (row->count && !row->count->empty()) answers.count = *row->count;
  }
  return answers;
}

// A printer failure in the program's words: its number and message, then where the bytes were
// going and what the print system said.
std::string PrinterFailure(const quorvent::RaisedError& error) {
  std::string text = "printer: " + std::string(quorvent::ErrorMessage(error.number)) + " (error " +
                     std::to_string(error.number) + ")";
  std::string note = quorvent::PrinterFailureNote();
  while (!note.empty() && note.back() == '\n') note.pop_back();
  if (!note.empty()) text += "\n" + note;
  return text;
}

// What a run onto sheets is given, and the cells a sheet of its template holds.
struct SheetRun {
  std::string template_name;
  std::string output;
  std::optional<int> first_cell;
  bool new_sheet = false;  ///< start on a fresh sheet; the part-used one stays as it is
  bool dry_run = false;    ///< draw without recording a cell
  std::string profile;
  std::optional<std::string> offset, scale;
  std::optional<std::string> templates;
  bool png = false;  ///< a PNG (one a page with %d in the name), else a PDF
  double dpi = 300;  ///< of a PNG
  int capacity = 0;  ///< cells on a sheet of the template
};

// "X,Y" millimetres.
std::pair<double, double> ParseOffset(const std::string& text) {
  double x, y;
  char rest;
  if (std::sscanf(text.c_str(), "%lf,%lf%c", &x, &y, &rest) != 2 || std::abs(x) > 50 ||
      std::abs(y) > 50)
    throw UsageError("--offset takes X,Y in millimetres, -50 to 50 each: " + text);
  return {x, y};
}

// The printer's calibration for the run: what is given (and then remembered), else what was
// remembered for the profile and template.
Calibration CalibrationFor(Store& store, const SheetRun& run) {
  Calibration calibration =
      LoadCalibration(store, run.profile, run.template_name).value_or(Calibration{});
  if (run.offset) std::tie(calibration.offset_x, calibration.offset_y) = ParseOffset(*run.offset);
  if (run.scale) {
    char* end = nullptr;
    calibration.scale = std::strtod(run.scale->c_str(), &end);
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
    while (label < labels.size() && first + labels[label].count <= drawn.label)
      first += labels[label++].count;
    if (label == labels.size()) break;
    // The run of copies of this job drawn at the same size.
    std::size_t last = i;
    while (last + 1 < smaller.size() && smaller[last + 1].label == smaller[last].label + 1 &&
           smaller[last + 1].label < first + labels[label].count &&
           smaller[last + 1].percent == drawn.percent)
      ++last;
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
  if (auto format = arguments.Value("--format")) {
    if (*format != "pdf" && *format != "png")
      throw UsageError("--format takes pdf or png: " + *format);
    return *format == "png";
  }
  std::string extension = std::filesystem::path(output).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".pdf" || extension == ".png") return extension == ".png";
  throw UsageError("-o " + output +
                   ": the sheets are drawn as a PDF or a PNG; give a name ending in .pdf or .png, "
                   "or --format pdf|png");
}

// The options of a run onto sheets, checked against a run to a printer; the template is looked
// up at once, so that a wrong name is told before the catalogue is opened.
SheetRun TakeSheetRun(Arguments& arguments, bool to_printer) {
  SheetRun run;
  run.template_name = arguments.Value("--template").value_or("");
  std::optional<std::string> output = arguments.Value("--output");
  if (auto short_output = arguments.Value("-o")) output = short_output;
  run.output = output.value_or("");
  if (auto first = arguments.Value("--first-cell")) {
    char* end = nullptr;
    const long cell = std::strtol(first->c_str(), &end, 10);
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
  if (sheets == to_printer)
    throw UsageError("labels go to --printer DEST or onto --template NAME -o FILE.pdf|png");
  if (sheets && run.output.empty()) throw UsageError("--template needs -o FILE.pdf or FILE.png");
  if (sheets) run.png = TakeFormat(arguments, run.output);
  run.new_sheet = arguments.Flag("--new-sheet");
  run.dry_run = arguments.Flag("--dry-run");
  if (!sheets &&
      (run.first_cell || run.new_sheet || run.offset || run.scale || !run.output.empty()))
    throw UsageError("--first-cell, --new-sheet, --offset, --scale and -o go with --template");
  if (sheets) {
    const quorvent::sheets::LabelTemplate sheet =
        LabelSheetTemplate(run.template_name, run.templates);
    run.template_name = sheet.Name();
    run.capacity = static_cast<int>(sheet.cells.size());
  }
  return run;
}

// The labels of `disks`, every answer checked before anything prints; a disk refused is told
// with the reason and counted in `refused`.
std::vector<DiskLabel> CheckedLabels(Store& store, const std::vector<LabelRequest>& jobs,
                                     LabelStock stock, int& refused) {
  std::vector<DiskLabel> labels;
  for (const LabelRequest& job : jobs) {
    const DiskSummary& disk = job.disk;
    const DiskRecord record = store.Load(disk.id);
    DiskLabel label;
    if (auto why = MakeDiskLabel(record, disk.id, AnswersFor(store, job, record), label)) {
      std::fprintf(stderr, "quorvent-catalogue: disk %lld (%s) is not labelled: %s\n",
                   static_cast<long long>(disk.id),
                   quorvent::TerminalText(DiskPlace(disk.image, disk.member)).c_str(),
                   quorvent::TerminalText(*why).c_str());
      ++refused;
      continue;
    }
    if (const int lines = LinesAddedByAnswers(label)) {
      std::fprintf(stderr, "quorvent-catalogue: %s\n",
                   quorvent::TerminalText(LongerLabelWarning(label, lines, stock)).c_str());
    }
    // Made again as it is printed: a run of many disks holds none of them meanwhile.
    label.listing = std::string();
    labels.push_back(std::move(label));
  }
  return labels;
}

// Whether --printer names a plain file (or one to be made): a spool file, which a job is added
// to. Devices, pipes, links, print commands and queues keep their own ways.
bool IsSpoolFile(const std::string& destination) {
  if (destination.starts_with('|') || destination.starts_with("cups:") ||
      destination.starts_with("/dev/"))
    return false;
  struct stat info;
  if (lstat(destination.c_str(), &info) != 0) return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

bool WritableFolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// Sends the labels to `destination`: standard output for "-"; a spool file gets the job added
// to a copy of it beside it, renamed onto it once the job is complete, so that a job that fails
// or is ended by a signal leaves the file as it was.
void SendLabels(const std::string& destination, const std::vector<DiskLabel>& labels,
                const LabelDate& date, const ListingOf& listing_of) {
  std::string target = destination, origin = "--printer";
  std::optional<std::string> partial;
  if (destination == "-") {
    if (isatty(STDOUT_FILENO))
      throw UsageError("--printer -: standard output is a terminal; send it to a file or a pipe");
    target = "/dev/stdout";
    origin = "--printer -";
  } else if (IsSpoolFile(destination) && !WritableFolderOf(destination)) {
    // A spool file in a folder this user may not add to can only be added to in place.
    std::fprintf(stderr,
                 "quorvent-catalogue: %s is in a folder that cannot be written: the job is added "
                 "to it as it is sent\n",
                 quorvent::TerminalText(destination).c_str());
  } else if (IsSpoolFile(destination)) {
    std::string error;
    partial = quorvent::sheets::StartReplacing(destination, error);
    if (!partial) throw StoreError(error);
    target = *partial;
    origin = "--printer " + destination;
  }
  const auto factory =
      quorvent::MakeLinuxPrinterFactory(target, quorvent::kPrinterNoProgressLimit, origin);
  try {
    PrintDiskLabels(labels, date.printed, *factory, listing_of);
  } catch (const quorvent::RaisedError& error) {
    if (partial) quorvent::sheets::RemovePartial(*partial);
    throw StoreError(PrinterFailure(error));
  }
  if (!partial) return;
  if (auto failed = quorvent::sheets::CompletePartial(*partial, destination))
    throw StoreError("cannot write " + destination + ": " + *failed);
}

void PrintOnPrinter(Store& store, const std::string& destination,
                    const std::vector<DiskLabel>& labels, const LabelDate& date, bool dry_run) {
  SendLabels(destination, labels, date, ListingsOf(store));
  if (dry_run) return;
  std::vector<PlacedLabel> placed;
  for (const DiskLabel& label : labels) {
    for (int copy = 0; copy < label.count; ++copy)
      placed.push_back({label.disk, label.name_utf8, std::nullopt});
  }
  Transaction transaction(store.db());
  RecordLabels(store, "", date.recorded, placed);
  transaction.Commit();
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
  try {
    plan = PlanCells(run.capacity, PartUsedSheet(store, run.template_name), run.first_cell, count,
                     run.new_sheet);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  const std::vector<quorvent::sheets::SmallerLabel> smaller =
      DrawSheets(run, calibration, plan, labels, date.printed, ListingsOf(store));
  std::vector<PlacedLabel> placed;
  for (const SheetCell& cell : plan.skipped) placed.push_back({std::nullopt, "", cell});
  std::size_t next = 0;
  for (const DiskLabel& label : labels) {
    for (int copy = 0; copy < label.count; ++copy)
      placed.push_back({label.disk, label.name_utf8, plan.labels[next++]});
  }
  if (!run.dry_run) {
    RecordLabels(store, run.template_name, date.recorded, placed);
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

}  // namespace

int RunLabelsCommand(CommandContext& context) {
  Arguments& arguments = context.arguments;
  const std::optional<std::string> answers_file = arguments.Value("--answers");
  const LabelDate date = DateOf(arguments.Value("--date"));
  const std::optional<std::string> printer = arguments.Value("--printer");
  SheetRun run = TakeSheetRun(arguments, printer.has_value());
  const Selection selection = TakeSelection(arguments);
  const std::vector<AnswerRow> rows =
      answers_file ? ReadAnswerRows(ReadAll(*answers_file),
                                    *answers_file == "-" ? "standard input" : *answers_file)
                   : std::vector<AnswerRow>{};
  Store store(CataloguePath(context.catalogue), Access::kWrite);
  const std::vector<DiskSummary> row_disks = CheckAnswerRows(
      store, rows, answers_file == "-" ? "standard input" : answers_file.value_or(""));
  const std::vector<LabelRequest> jobs = ChooseJobs(store, selection, rows, row_disks);
  int refused = 0;
  const std::vector<DiskLabel> labels =
      CheckedLabels(store, jobs, printer ? LabelStock::kContinuous : LabelStock::kSheets, refused);
  if (labels.empty()) {
    if (refused == 0) std::fprintf(stderr, "quorvent-catalogue: no disk to label\n");
  } else if (printer) {
    PrintOnPrinter(store, *printer, labels, date, run.dry_run);
  } else {
    PrintOnSheets(store, run, labels, date);
  }
  return refused == 0 ? 0 : 1;
}

}  // namespace catalogue
