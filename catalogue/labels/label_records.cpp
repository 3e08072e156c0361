/*
 * Keeps the record of printed labels and the printer calibrations in the store's database.
 * RecordLabels writes the label rows that the sheet, template and IsLabelled queries read back, so
 * a change to how it fills a column reaches them all. It opens no transaction itself: a caller
 * that wants all of its labels recorded or none opens one around it, as PrintOnPrinter does. The
 * two calibration functions must agree on their whole-number units.
 */
#include "catalogue/labels/label_records.h"

#include <cmath>
#include <ctime>
#include <set>
#include <string_view>

#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {

SheetState PartUsedSheet(Store& store, const std::string& template_name) {
  SheetState state;
  Statement last(store.db().handle(), "SELECT MAX(sheet) FROM label WHERE template = ?");
  last.Bind(1, template_name);
  // MAX over no rows still gives one row, holding NULL, so a successful Step alone does not show
  // that a sheet was recorded.
  if (last.Step() && !last.IsNull(0)) state.sheet = last.Int(0);
  if (state.sheet == 0) return state;
  Statement cells(store.db().handle(), "SELECT cell FROM label WHERE template = ? AND sheet = ?");
  cells.Bind(1, template_name).Bind(2, state.sheet);
  while (cells.Step()) state.used.insert(static_cast<int>(cells.Int(0)));
  return state;
}

std::vector<PlacedLabel> SheetLabels(Store& store, const std::string& template_name,
                                     std::int64_t sheet) {
  Statement rows(store.db().handle(),
                 "SELECT disk, name, cell FROM label WHERE template = ? AND sheet = ? "
                 "ORDER BY cell");
  rows.Bind(1, template_name).Bind(2, sheet);
  std::vector<PlacedLabel> labels;
  while (rows.Step()) {
    // The disk is read as optional, so a row without one still gives its name and cell.
    labels.push_back(
        {rows.OptionalInt(0), rows.Text(1), SheetCell{sheet, static_cast<int>(rows.Int(2))}});
  }
  return labels;
}

std::vector<std::string> LabelledTemplates(Store& store) {
  Statement rows(store.db().handle(),
                 "SELECT DISTINCT template FROM label WHERE template != '' ORDER BY template");
  std::vector<std::string> names;
  while (rows.Step()) names.push_back(rows.Text(0));
  return names;
}

void RecordLabels(Store& store, const std::string& template_name, const std::string& date,
                  const std::vector<PlacedLabel>& labels) {
  Statement insert(store.db().handle(),
                   "INSERT INTO label(disk, template, sheet, cell, date, name, printed) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)");
  // Taken once, so all labels of a call share one time. It is the moment of recording, while
  // `date` is the day given for the labels and may differ.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const PlacedLabel& label : labels) {
    insert.Bind(1, label.disk).Bind(2, template_name);
    if (label.cell) {
      insert.Bind(3, label.cell->sheet).Bind(4, std::int64_t{label.cell->cell});
    } else {
      // SQLite keeps bound values over a reset, so without these nulls a label with no cell would
      // take the sheet and cell of the label before it.
      insert.BindNull(3).BindNull(4);
    }
    insert.Bind(5, date).Bind(6, label.name).Bind(7, now);
    insert.Step();
    insert.Reset();
  }
}

bool IsLabelled(Store& store, std::int64_t disk) {
  // One row is enough, whatever its template, sheet or date.
  Statement row(store.db().handle(), "SELECT 1 FROM label WHERE disk = ? LIMIT 1");
  row.Bind(1, disk);
  return row.Step();
}

namespace {

constexpr double kMicrometres = 1000;  // in a millimetre
// A scale of 1.0025 is stored as 1002500.
constexpr double kMillionths = 1e6;

}  // namespace

std::optional<Calibration> LoadCalibration(Store& store, const std::string& profile,
                                           const std::string& template_name) {
  Statement row(store.db().handle(),
                "SELECT offset_x_um, offset_y_um, scale_ppm FROM calibration WHERE profile = ? "
                "AND template = ?");
  row.Bind(1, profile).Bind(2, template_name);
  // No row is told apart from a saved calibration whose offsets are zero.
  if (!row.Step()) return std::nullopt;
  return Calibration{static_cast<double>(row.Int(0)) / kMicrometres,
                     static_cast<double>(row.Int(1)) / kMicrometres,
                     static_cast<double>(row.Int(2)) / kMillionths};
}

void SaveCalibration(Store& store, const std::string& profile, const std::string& template_name,
                     const Calibration& calibration) {
  // The upsert needs a unique key over profile and template; saving the same pair again replaces
  // its three values.
  Statement row(store.db().handle(),
                "INSERT INTO calibration(profile, template, offset_x_um, offset_y_um, scale_ppm) "
                "VALUES (?, ?, ?, ?, ?) ON CONFLICT(profile, template) DO UPDATE SET "
                "offset_x_um = excluded.offset_x_um, offset_y_um = excluded.offset_y_um, "
                "scale_ppm = excluded.scale_ppm");
  row.Bind(1, profile).Bind(2, template_name);
  // Rounded to the nearest micrometre, so 1.2346 mm is stored as 1235 and loads as 1.235.
  row.Bind(3, std::llround(calibration.offset_x * kMicrometres));
  row.Bind(4, std::llround(calibration.offset_y * kMicrometres));
  row.Bind(5, std::llround(calibration.scale * kMillionths));
  row.Step();
}

}  // namespace catalogue
