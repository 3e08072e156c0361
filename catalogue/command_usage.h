#pragma once
// The names, usage lines and options of quorvent-catalogue's commands, apart from the code that
// runs them: the usage text is printed, and every command line read, by the program's light
// front, which links none of that code.

#include <span>

#include "cli/option_table.h"

namespace catalogue {

/// One command's name, the words after it for the usage text, and the options it knows.
struct CommandUsage {
  const char* name;
  const char* usage;  ///< nullptr: made when asked for (UsageOf())
  std::span<const cli::Option> options;
};

/// Every command, in the order the usage lists them; ends with a null name.
extern const CommandUsage kCommandUsages[];

/// The entry of command `name` in kCommandUsages, or nullptr for none.
const CommandUsage* FindCommandUsage(const char* name);

/// The usage words of command `name`, found in kCommandUsages (every command is there).
const char* UsageOf(const char* name);

}  // namespace catalogue
