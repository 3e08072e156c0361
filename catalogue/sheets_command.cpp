// sheets: the part-used sheet of each template, as a small picture: which cells are used and by
// which disk's label, and where the next labels run starts.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/labels/label_cells.h"
#include "catalogue/labels/label_job.h"
#include "catalogue/labels/label_records.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"
#include "sheets/label_templates.h"

namespace catalogue {

namespace {

// A cell's text takes at most kNameWidth + 3 = 14 bytes: "12 " and 11 of the name. With a mark on
// either side that makes 16, the kNameWidth + 5 dashes of the rule in Picture().
constexpr std::size_t kNameWidth = 11;

// The cells of the template in rows as they lie on the sheet, each row in the cells' order
// (from 1); nothing, with the reason in `why`, when the template cannot be read.
std::vector<std::vector<int>> CellRows(const std::string& name,
                                       const std::optional<std::string>& folder, int& capacity,
                                       std::string& why) {
  std::optional<quorvent::sheets::LabelTemplate> sheet;
  try {
    sheet = LabelSheetTemplate(name, folder);
  } catch (const StoreError& error) {
    why = error.what();
    return {};
  }
  capacity = static_cast<int>(sheet->cells.size());
  std::vector<std::vector<int>> rows;
  double row_y = -1e9;
  for (std::size_t i = 0; i < sheet->cells.size(); ++i) {
    if (std::abs(sheet->cells[i].y - row_y) > 0.01) {
      rows.emplace_back();
      row_y = sheet->cells[i].y;
    }
    rows.back().push_back(static_cast<int>(i + 1));
  }
  return rows;
}

// "12 NAME OF DISK" cut to the cell's width: a used cell shows the name of its label.
std::string CellText(int cell, const std::map<int, PlacedLabel>& used) {
  std::string text = std::to_string(cell) + " ";
  const auto found = used.find(cell);
  if (found == used.end()) {
    text += "-";
  } else if (!found->second.disk) {
    text += "(skipped)";
  } else {
    text += found->second.name.empty() ? "#" + std::to_string(*found->second.disk)
                                       : quorvent::TerminalText(found->second.name);
  }
  if (text.size() > kNameWidth + 3) text = text.substr(0, kNameWidth + 3);
  return text;
}

std::string Picture(const std::vector<std::vector<int>>& rows,
                    const std::map<int, PlacedLabel>& used) {
  std::size_t columns = 0;
  // The rule is as wide as the longest row; a shorter row simply ends early.
  for (const auto& row : rows) columns = std::max(columns, row.size());
  std::string rule = "  +";
  for (std::size_t i = 0; i < columns; ++i) rule += std::string(kNameWidth + 5, '-') + "+";
  std::string text = rule + "\n";
  for (const auto& row : rows) {
    text += "  |";
    for (int cell : row) {
      const std::string inside = CellText(cell, used);
      const bool taken = used.contains(cell);
      text += (taken ? "#" : " ") + inside + std::string(kNameWidth + 3 - inside.size(), ' ') +
              (taken ? "#" : " ") + "|";
    }
    text += "\n" + rule + "\n";
  }
  return text;
}

}  // namespace

int RunSheetsCommand(CommandContext& context) {
  const std::optional<std::string> folder = context.arguments.Value("--templates");
  const std::vector<std::string> names = context.arguments.Operands();
  Store store(CataloguePath(context.catalogue), Access::kRead);
  const std::vector<std::string> templates = names.empty() ? LabelledTemplates(store) : names;
  if (templates.empty()) Print("no labels have been put on sheets yet\n");
  for (const std::string& name : templates) {
    const SheetState state = PartUsedSheet(store, name);
    int capacity = 0;
    std::string why;
    const std::vector<std::vector<int>> rows = CellRows(name, folder, capacity, why);
    const std::string shown = quorvent::TerminalText(name);  // a template's name, from its file
    if (state.sheet == 0) {
      Print(shown + ": no labels on its sheets yet\n");
      continue;
    }
    const int used_count = static_cast<int>(state.used.size());
    if (capacity > 0 && used_count >= capacity) {
      Print(shown + ": sheet " + std::to_string(state.sheet) +
            " is full; the next run starts on a fresh sheet\n");
      continue;
    }
    int next = 1;
    while (state.used.contains(next)) ++next;
    Print(shown + ": sheet " + std::to_string(state.sheet) + ", " + std::to_string(used_count) +
          " of " + (capacity > 0 ? std::to_string(capacity) : std::string("?")) +
          " cells used; the next run starts at cell " + std::to_string(next) + "\n");
    std::map<int, PlacedLabel> used;
    for (const PlacedLabel& label : SheetLabels(store, name, state.sheet))
      used[label.cell->cell] = label;
    if (!rows.empty()) {
      Print(Picture(rows, used));
    } else {
      // A template of its own folder is found only with --templates DIR, as labels was given.
      Print("  (no picture: " + quorvent::TerminalText(why) + ")\n");
    }
  }
  return 0;
}

}  // namespace catalogue
