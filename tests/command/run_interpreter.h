#pragma once
// Runs the interpreter program on a command line, as the main program does, for the tests that
// check what it writes for a drive.

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "drives/fat_test_tools.h"
#include "drives/temp_folder.h"

namespace command::testing {

using drives::testing::Quoted;
using drives::testing::TempFolder;

struct CommandRun {
  int status = -1;
  std::string err;
};

/// Runs the interpreter on `line` in `folder` with drive A: set to `drive_a` (nothing: not set)
/// and B: not set, without a terminal; its standard output goes to the folder's file "out".
/// `as` goes before the program (to run it as another user).
inline CommandRun RunInterpreter(const TempFolder& folder, std::optional<std::string> drive_a,
                                 const std::string& line, const std::string& as = "") {
  std::string command =
      "cd " + Quoted(folder.path()) + " && env -u QUORVENT_DRIVE_A -u QUORVENT_DRIVE_B " +
      (drive_a ? "QUORVENT_DRIVE_A=" + Quoted(*drive_a) + " " : "") + as + " " +
      Quoted(QUORVENT_COMMAND_BINARY) + " " + Quoted(line) + " </dev/null >out 2>err";
  CommandRun run;
  int status = std::system(command.c_str());
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.err = folder.Read("err");
  return run;
}

}  // namespace command::testing
