#pragma once
// A labels run onto the sheets of a template: its options, the cells it takes from the
// part-used sheet, the printer's calibration, and the sheets drawn as a PDF or PNG.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/labels/label_choice.h"
#include "catalogue/labels/label_job.h"
#include "collection/store.h"

namespace catalogue {

/// What a run onto sheets is given, and the cells a sheet of its template holds.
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

/// The options of a run onto sheets, checked against a run to a printer; the template is looked
/// up at once, so that a wrong name is told before the catalogue is opened.
SheetRun TakeSheetRun(Arguments& arguments, bool to_printer);

/// Draws `labels` into the next free cells of the template's part-used sheet (or those
/// --first-cell or --new-sheet choose), and unless --dry-run, records the cells used and a
/// calibration given, all in one transaction. Throws StoreError or UsageError; a run that fails
/// records nothing.
void PrintOnSheets(Store& store, const SheetRun& run, const std::vector<DiskLabel>& labels,
                   const LabelDate& date);

}  // namespace catalogue
