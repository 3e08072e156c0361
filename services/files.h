#pragma once
// Files, the command-interpreter run and the system date.
//
// Input files are read in 64 KiB blocks, item by item, the way the listing file TEMP is read
// back after the interpreter has written it; items nobody keeps are counted in bulk. Every failure
// is raised as a numbered error; no return code reaches the caller.

#include <vector>

#include "services/platform/clock.h"
#include "services/platform/process.h"
#include "services/text.h"

namespace quorvent {

/// A table of texts indexed from `lower` to `upper`, made by CreateTextTable.
struct TextTable {
  int lower = 0;
  std::vector<Text> entries;
  /// Raises 9 "Subscript out of range" for an index outside the table.
  Text& operator[](int index);
};

/// Runs `command_line` through the command interpreter and waits for its end; what it writes
/// shows on the text screen from the print position.
void RunCommand(const Text& command_line);
/// Opens `name` for reading as file `file_number` (1 to 255).
void OpenForInput(const Text& name, int file_number);
/// -1 when no further character can be read from the file, else 0.
int AtEndOfFile(int file_number);
/// The next item of the file: a line, or the part of a line up to a comma. An item whose text
/// would pass the 32767 bytes of a text raises 5 "Illegal function call".
void ReadItem(int file_number, Text& target);
/// Reads the items left in the file to its end, as AtEndOfFile and ReadItem would, without
/// keeping them, and gives how many there were. Raises what ReadItem would raise on the way.
long long SkipItems(int file_number);
/// Closes every open file and the printer device.
void CloseAllFiles();
TextTable CreateTextTable(int lower, int upper);
void DiscardTextTable(TextTable& table);
/// Today's date as MM-DD-YYYY.
Text SystemDate();

/// Who starts the interpreter for RunCommand; nullptr for nobody (a start then fails as one that
/// cannot be started). The runner belongs to the caller and must outlive its use.
void AttachProcessRunner(ProcessRunner* runner);

/// Where SystemDate takes the date; nullptr goes back to the system's local clock. The clock
/// belongs to the caller and must outlive its use.
void AttachClock(const Clock* clock);

/// The command line limit: "/C " and the line never pass 127 characters.
inline constexpr int kLongestCommandLine = 124;

}  // namespace quorvent
