#pragma once
// The command line of the interpreter: a pipeline of commands joined by '|', each with its words
// and its '<', '>' and '>>' redirections, read as DOS reads them (no quoting, any case).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace command {

/// A failure the interpreter reports with one of its messages ("Syntax error"); what() is the
/// message exactly as shown.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One command of a pipeline.
struct SimpleCommand {
  std::string name;                    ///< upper case, e.g. "DIR"
  std::vector<std::string> arguments;  ///< words after the name; each switch ("/R") is its own
  std::optional<std::string> input;    ///< the file after '<', as typed
  std::optional<std::string> output;   ///< the file after '>' or '>>', as typed
  bool append = false;                 ///< the output came with '>>'
};

/// Splits `line` into its commands; a blank line gives none. A '|' with no command on one side,
/// or a redirection with no file name, throws CommandError("Syntax error").
std::vector<SimpleCommand> ParseCommandLine(std::string_view line);

}  // namespace command
