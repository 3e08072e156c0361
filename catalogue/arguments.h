#pragma once
// The words after a command's name, read against the table of the options the command knows
// (--name VALUE or --name=VALUE, flags, -o VALUE), then taken as the command asks for them; an
// option the command never asked for is a usage error.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/option_table.h"

namespace catalogue {

/// A command line that does not fit its command: status 2, with the usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  /// Reads `words` against `options`. An option is a whole name or a whole "-o": a word such as
  /// "-1" or "-x.img" is an operand (a disk's label, an image's name), and so is every word after
  /// "--". A word that is no option of the table, or one without the value it takes, is a
  /// UsageError.
  Arguments(const std::vector<std::string>& words, std::span<const cli::Option> options);

  /// Whether `name` ("--json", "-o") was given; takes it. Asking for a name that is not in the
  /// table is the command's own fault (std::logic_error): its table and its code disagree.
  bool Flag(const std::string& name);
  /// The value of the last `name` given; takes them.
  std::optional<std::string> Value(const std::string& name);
  /// Every value of `name`, in order; takes them.
  std::vector<std::string> Values(const std::string& name);
  /// The operands. An option given that was not taken is a UsageError.
  std::vector<std::string> Operands();

 private:
  /// An operand, or an option with its value, as given.
  struct Given {
    std::string text;
    std::optional<cli::Option> option;  ///< none for an operand
    std::optional<std::string> value;
    bool taken = false;
  };
  std::vector<cli::Option> options_;
  std::vector<Given> given_;
};

}  // namespace catalogue
