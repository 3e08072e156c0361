#pragma once
// Runs one command line: the pipeline's commands one after another, each one's output handed to
// the next as DOS does through its pipe files, with the redirections opened as each command
// starts.

#include <functional>
#include <string_view>

#include "drives/drive_table.h"

namespace command {

/// Where a run reads and writes: descriptors of standard input, output and error.
struct Streams {
  int in = 0;
  int out = 1;
  int err = 2;
};

/// Asks "Abort, Retry, Fail?" and gives the answer as 'A', 'R' or 'F'. Empty when there is no
/// one to ask (standard input is no terminal): the failing command then fails at once.
using AskFn = std::function<char()>;

/// Told the letter of each drive that DIR has listed, and the root it read.
using ListedFn = std::function<void(char letter, const drives::RootDirectory& root)>;

/// Runs `line` and gives the exit status: 0 when every command ran, 1 when the line was refused
/// (a message says why) or a drive could not be read.
int RunCommandLine(std::string_view line, const drives::DriveTable& drives, const Streams& streams,
                   const AskFn& ask, const ListedFn& listed = {});

}  // namespace command
