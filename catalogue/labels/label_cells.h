#pragma once
// Which cells of the label sheets one labels run fills. The sheet in the printer is the part-used
// sheet the catalogue remembers for the template: a run starts at its first free cell and goes
// on through the template's cell order (the label designer's: left to right, then top to bottom
// over every layout), onto fresh sheets as each one fills.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace catalogue {

/// One cell of a template's sheets: the sheet's number (from 1, counted over every run of the
/// template) and the cell on it (from 1).
struct SheetCell {
  std::int64_t sheet = 0;
  int cell = 0;
  bool operator==(const SheetCell&) const = default;
};

/// The sheet a run starts on.
struct SheetState {
  std::int64_t sheet = 0;  ///< the part-used sheet's number; 0 when there is none yet
  std::set<int> used;      ///< its used cells
};

/// The cells of one run.
struct CellPlan {
  std::vector<SheetCell> labels;   ///< one for each label, in order
  std::vector<SheetCell> skipped;  ///< free cells before --first-cell on its sheet, taken as gone
};

/// Plans `labels` labels on sheets of `capacity` cells. Without `first_cell` they start at the
/// part-used sheet's first free cell (a full sheet, or none, or `new_sheet`, starts a fresh
/// one); with it, at that cell of that sheet, and the free cells before it are skipped as gone.
/// Used cells are never printed over. Throws std::invalid_argument for a first cell outside the
/// sheet or one that holds a label, naming the used cells.
CellPlan PlanCells(int capacity, const SheetState& state, std::optional<int> first_cell, int labels,
                   bool new_sheet = false);

}  // namespace catalogue
