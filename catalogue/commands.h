#pragma once
// The commands of quorvent-catalogue. Each takes the words after its name and gives the exit
// status; main() finds it in the table of commands.cpp and turns what it throws into a message
// (StoreError and the like: status 1; UsageError: status 2, with the usage).

#include <exception>
#include <optional>
#include <string>

#include "catalogue/arguments.h"

namespace catalogue {

/// What every command is given.
struct CommandContext {
  std::optional<std::string> catalogue;  ///< --catalogue FILE, when given
  Arguments arguments;                   ///< the words after the command's name
};

/// One command: its name, its usage line and what runs it.
struct CommandInfo {
  const char* name;
  const char* usage;  ///< the words after the name, for the usage text
  int (*run)(CommandContext& context);
};

/// Every command, in the order the usage lists them; ends with a null name.
extern const CommandInfo kCommands[];

int RunScanCommand(CommandContext& context);
int RunPruneCommand(CommandContext& context);
int RunFindCommand(CommandContext& context);
int RunShowCommand(CommandContext& context);
int RunDupesCommand(CommandContext& context);
int RunExportCommand(CommandContext& context);
int RunExtractCommand(CommandContext& context);
int RunNoteCommand(CommandContext& context);
int RunVerifyCommand(CommandContext& context);
int RunCheckCommand(CommandContext& context);
int RunLabelsCommand(CommandContext& context);
int RunSheetsCommand(CommandContext& context);

/// Standard output is a pipe whose reader has gone (find | head -1): the run ends there, quietly
/// and with status 0, as a program writing to a closed pipe does.
class ClosedOutput : public std::exception {
 public:
  const char* what() const noexcept override { return "standard output was closed"; }
};

/// Writes `text` to standard output. Throws ClosedOutput when its reader has gone, and a
/// StoreError for any other failed write (a full disk).
void Print(const std::string& text);

}  // namespace catalogue
