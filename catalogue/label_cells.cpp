/*
 * Assigns cells by walking upwards from a starting cell, passing over used ones and turning to an
 * empty sheet after the last.
 */
#include "catalogue/label_cells.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace catalogue {

CellPlan PlanCells(int capacity, const SheetState& state, std::optional<int> first_cell,
                   int labels) {
  if (first_cell && (*first_cell < 1 || *first_cell > capacity)) {
    throw std::invalid_argument("--first-cell " + std::to_string(*first_cell) +
                                ": the sheet has cells 1 to " + std::to_string(capacity));
  }
  CellPlan plan;
  // The part-used sheet, or a fresh one when it is full or there is none.
  SheetCell at{state.sheet, 1};
  std::set<int> used = state.used;
  if (state.sheet == 0 || static_cast<int>(used.size()) >= capacity) {
    at = {state.sheet + 1, 1};
    used.clear();
  }
  if (first_cell) {
    for (int cell = 1; cell < *first_cell; ++cell) {
      // Only cells that were still free are listed: with 1 and 2 used and first cell 5, these are
      // 3 and 4.
      if (used.insert(cell).second) plan.skipped.push_back({at.sheet, cell});
    }
    at.cell = *first_cell;
  }
  while (static_cast<int>(plan.labels.size()) < labels) {
    if (at.cell > capacity) {
      at = {at.sheet + 1, 1};
      used.clear();
    }
    // With 4 cells, 1 and 3 used, three labels take 2, 4 and the next sheet's 1.
    if (!used.contains(at.cell)) plan.labels.push_back(at);
    ++at.cell;
  }
  return plan;
}

}  // namespace catalogue
