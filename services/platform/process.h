#pragma once
// Starting the command interpreter: the program hands it one command line, shows what it writes
// while it runs and waits for its end.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvent {

/// Takes what the started program writes, chunk by chunk, as it arrives.
using ProcessOutput = std::function<void(std::string_view)>;

/// Starts a program and waits for its end. Abstract so that a test can stand in for the system;
/// the real one is MakeLinuxProcessRunner().
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  /// Starts `path` with exactly two arguments, `path` and `argument`, a copy of the environment,
  /// the current directory and this program's standard input. Its standard output and standard
  /// error go, merged, to `output` while it runs. Returns once it has ended: 0, or the errno of a
  /// start that failed. How the program ended is not examined.
  virtual int Run(const std::string& path, const std::string& argument,
                  const ProcessOutput& output) = 0;
};

std::unique_ptr<ProcessRunner> MakeLinuxProcessRunner();

/// The error number for an interpreter that could not be started (the errno Run gave): 7 when
/// memory or processes were lacking, else 5.
int StartErrorNumber(int error);

/// The interpreter of this run: COMSPEC from the process environment, else quorvent-command
/// in the folder of the running executable.
std::string FindInterpreter();

}  // namespace quorvent
