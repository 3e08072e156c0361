#include "services/files.h"

#include "services/printer.h"

namespace quorvent {

void RunCommand(const Text&) {}
void OpenForInput(const Text&, int) {}
int AtEndOfFile(int) { return -1; }
void ReadItem(int, Text&) {}
void CloseAllFiles() { PrinterClose(); }
TextTable CreateTextTable(int lower, int upper) {
  return TextTable{lower, std::vector<Text>(static_cast<std::size_t>(upper - lower + 1))};
}
void DiscardTextTable(TextTable& table) { table.entries.clear(); }
Text SystemDate() { return "01-01-2000"; }

}  // namespace quorvent
