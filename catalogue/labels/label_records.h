#pragma once
// What the catalogue remembers of the labels it printed: every label placed (disk, template,
// sheet, cell, date), the part-used sheet of each template, and each printer profile's
// calibration for a template.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/labels/label_cells.h"
#include "collection/store.h"

namespace catalogue {

/// One label placed, or a cell skipped (no disk).
struct PlacedLabel {
  std::optional<std::int64_t> disk;
  std::string name;               ///< the disk name it carries, in UTF-8
  std::optional<SheetCell> cell;  ///< nothing on a printer without sheets
};

/// The part-used sheet of `template_name`: its number and used cells (sheet 0 when none).
SheetState PartUsedSheet(Store& store, const std::string& template_name);

/// The used cells of the part-used sheet with the names they carry, for the picture of it.
std::vector<PlacedLabel> SheetLabels(Store& store, const std::string& template_name,
                                     std::int64_t sheet);

/// Every template that has a label record, in order of name.
std::vector<std::string> LabelledTemplates(Store& store);

/// Records the labels of one run; `date` is YYYY-MM-DD. The caller's transaction makes it all or
/// none, and holds the sheet from the reading of its used cells to the recording of the new ones.
void RecordLabels(Store& store, const std::string& template_name, const std::string& date,
                  const std::vector<PlacedLabel>& labels);

/// Whether `disk` has a label record.
bool IsLabelled(Store& store, std::int64_t disk);

/// A printer's calibration for a template: offset in millimetres and scale.
struct Calibration {
  double offset_x = 0, offset_y = 0;
  double scale = 1;
};
std::optional<Calibration> LoadCalibration(Store& store, const std::string& profile,
                                           const std::string& template_name);
void SaveCalibration(Store& store, const std::string& profile, const std::string& template_name,
                     const Calibration& calibration);

}  // namespace catalogue
