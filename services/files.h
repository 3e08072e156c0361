#pragma once
// Files, the command-interpreter run and the system date.

#include <vector>

#include "services/text.h"

namespace quorvent {

/// A table of texts indexed from `lower` to `upper`, made by CreateTextTable.
struct TextTable {
  int lower = 0;
  std::vector<Text> entries;
  Text& operator[](int index) { return entries.at(static_cast<std::size_t>(index - lower)); }
};

/// Runs `command_line` through the command interpreter and waits for its end; what it writes
/// shows on the text screen from the print position.
void RunCommand(const Text& command_line);
/// Opens `name` for reading as file `file_number` (1 to 255).
void OpenForInput(const Text& name, int file_number);
/// -1 when no further character can be read from the file, else 0.
int AtEndOfFile(int file_number);
/// The next item of the file: a line, or the part of a line up to a comma.
void ReadItem(int file_number, Text& target);
/// Closes every open file and the printer device.
void CloseAllFiles();
TextTable CreateTextTable(int lower, int upper);
void DiscardTextTable(TextTable& table);
/// Today's date as MM-DD-YYYY.
Text SystemDate();

}  // namespace quorvent
