/*
 * Chooses the sheet and cell for the labels of one run, without printing or storing anything. It
 * settles the starting sheet, then checks the requested first cell against it, then walks the
 * cells in order, stepping over used ones and onto new sheets. The set of used cells is a working
 * copy that describes the current sheet alone.
 */
#include "catalogue/labels/label_cells.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace catalogue {

namespace {

// "1-3, 5": the cells in order, runs as ranges.
std::string CellList(const std::set<int>& cells) {
  std::string text;
  for (auto cell = cells.begin(); cell != cells.end();) {
    int last = *cell;
    auto next = std::next(cell);
    while (next != cells.end() && *next == last + 1) last = *next++;
    text += (text.empty() ? "" : ", ") + std::to_string(*cell) +
            (last > *cell ? "-" + std::to_string(last) : "");
    cell = next;
  }
  return text;
}

}  // namespace

CellPlan PlanCells(int capacity, const SheetState& state, std::optional<int> first_cell, int labels,
                   bool new_sheet) {
  if (first_cell && (*first_cell < 1 || *first_cell > capacity)) {
    throw std::invalid_argument("--first-cell " + std::to_string(*first_cell) +
                                ": the sheet has cells 1 to " + std::to_string(capacity));
  }
  CellPlan plan;
  // The part-used sheet, or a fresh one when it is full or there is none.
  SheetCell at{state.sheet, 1};
  std::set<int> used = state.used;
  if (new_sheet || state.sheet == 0 || static_cast<int>(used.size()) >= capacity) {
    at = {state.sheet + 1, 1};
    used.clear();
  }
  // Tested after the sheet is chosen: on a fresh sheet the set is empty, so a cell used on the old
  // sheet is accepted.
  if (first_cell && used.contains(*first_cell)) {
    throw std::invalid_argument("--first-cell " + std::to_string(*first_cell) +
                                ": that cell of sheet " + std::to_string(at.sheet) +
                                " holds a label (its used cells are " + CellList(used) +
                                "); name a free cell, or give --new-sheet to start a fresh sheet");
  }
  if (first_cell) {
    for (int cell = 1; cell < *first_cell; ++cell) {
      // insert reports whether the cell was new, so cells that already hold a label are not listed
      // as skipped.
      if (used.insert(cell).second) plan.skipped.push_back({at.sheet, cell});
    }
    at.cell = *first_cell;
  }
  // With 4 cells, 1 and 2 used and 3 labels wanted, this gives cells 3 and 4, then cell 1 of the
  // next sheet.
  while (static_cast<int>(plan.labels.size()) < labels) {
    if (at.cell > capacity) {
      at = {at.sheet + 1, 1};
      used.clear();
    }
    if (!used.contains(at.cell)) plan.labels.push_back(at);
    ++at.cell;
  }
  return plan;
}

}  // namespace catalogue
