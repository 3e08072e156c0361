// labels: one label job for the chosen disks, onto a printer or onto the sheets of a template
// (catalogue/labels/).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/labels/answers_file.h"
#include "catalogue/labels/label_choice.h"
#include "catalogue/labels/label_job.h"
#include "catalogue/labels/label_printing.h"
#include "catalogue/labels/label_sheet_run.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {
namespace {

// Takes the whole input into memory. An empty input gives an empty string; a file that cannot be
// opened throws.
std::string ReadAll(const std::string& name) {
  if (name == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::ifstream in(name, std::ios::binary);
  if (!in) throw StoreError("cannot read the answers " + name);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Options and answers are read first, then the rows are matched to disks and the jobs chosen, and
// only labels that pass CheckedLabels reach a printer or the sheets.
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
  // Opened after the options and the answers have been read, so a mistake found there ends the run
  // before the catalogue is touched.
  Store store(CataloguePath(context.catalogue), Access::kWrite);
  const std::vector<DiskSummary> row_disks = CheckAnswerRows(
      store, rows, answers_file == "-" ? "standard input" : answers_file.value_or(""));
  const std::vector<LabelRequest> jobs = ChooseJobs(store, selection, rows, row_disks);
  int refused = 0;
  const std::vector<DiskLabel> labels =
      CheckedLabels(store, jobs, printer ? LabelStock::kContinuous : LabelStock::kSheets, refused);
  // PrintOnSheets takes the first and last cell of its plan, so an empty list must stop here. The
  // message is held back when disks were refused, since there were disks to label then.
  if (labels.empty()) {
    if (refused == 0) std::fprintf(stderr, "quorvent-catalogue: no disk to label\n");
  } else if (printer) {
    PrintOnPrinter(store, *printer, labels, date, run.dry_run);
  } else {
    PrintOnSheets(store, run, labels, date);
  }
  // One refused disk makes the status 1 even when the other labels were printed; finding no disk
  // at all gives 0.
  return refused == 0 ? 0 : 1;
}

}  // namespace catalogue
