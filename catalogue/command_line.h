#pragma once
// quorvent-catalogue's command line: the usage and help texts, --catalogue FILE, finding the
// command and turning what it throws into a message and an exit status. Both the program's light
// front and its module of every command run it, each with its own table.

#include <string>

#include "catalogue/commands.h"

namespace catalogue {

/// What a command line is run with.
struct CommandLine {
  const CommandInfo* table;  ///< the commands run here; ends with a null name
  /// Runs the whole command line elsewhere when its command (named `command`) is not in `table`;
  /// nullptr: such a command is refused as unknown.
  int (*elsewhere)(const std::string& command, int argc, char** argv);
  /// Sets up the signals of a command that does not end at once on one (a scan, a labels job).
  void (*start_signals)();
};

/// Runs the command line `argc`/`argv` and gives the program's exit status.
int RunCommandLine(int argc, char** argv, const CommandLine& line);

}  // namespace catalogue
