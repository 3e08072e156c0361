#pragma once
// What every program writes to standard output (its help, its version, its results) goes out one
// way, and ends the run one way: a reader that has gone (a closed pipe, `| head`) is no failure
// and is not told; any other failed write (a full disk, /dev/full) is told on standard error and
// ends the run with status 1.

#include <string_view>

namespace cli {

/// Writes `text` to standard output's buffer: 0, or the errno of a write that failed.
int Put(std::string_view text);

/// Writes out what standard output's buffer holds: 0, or the errno of a write that failed.
int Flush();

/// The exit status after writing ended with `error` (0, or an errno from Put or Flush): 0 when it
/// is 0 or the reader has gone (EPIPE); otherwise 1, after "PROGRAM: cannot write to standard
/// output: REASON" on standard error.
int StatusAfterWriting(const char* program, int error);

/// Writes `text` (a help text, a version line) and flushes it, then gives the exit status as
/// StatusAfterWriting does. A closed pipe ends the run quietly with 0 here whatever the program
/// does with SIGPIPE.
int PrintAndEnd(const char* program, std::string_view text);

/// Writes the version line "PROGRAM VERSION" as PrintAndEnd does.
int PrintVersion(const char* program);

}  // namespace cli
