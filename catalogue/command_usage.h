#pragma once
// The names and usage lines of quorvent-catalogue's commands, apart from the code that runs them:
// the usage text is printed by the program's light front, which links none of that code.

namespace catalogue {

/// One command's name and the words after it, for the usage text.
struct CommandUsage {
  const char* name;
  const char* usage;
};

/// Every command, in the order the usage lists them; ends with a null name.
extern const CommandUsage kCommandUsages[];

/// The usage words of command `name`, found in kCommandUsages (every command is there).
const char* UsageOf(const char* name);

}  // namespace catalogue
