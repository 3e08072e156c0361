#pragma once
// The words after a command's name: options (--name VALUE or --name=VALUE, flags) and the
// operands, taken as each command asks for them; what no command asked for is a usage error.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace catalogue {

/// A command line that does not fit its command: status 2, with the usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}

  /// Whether `name` was given; takes it out.
  bool Flag(const std::string& name);
  /// The value of the last `name` given; takes them out.
  std::optional<std::string> Value(const std::string& name);
  /// Every value of `name`, in order; takes them out.
  std::vector<std::string> Values(const std::string& name);
  /// The remaining words, after the options were taken; a long option left over is a
  /// UsageError. A word after "--", and a word with a single leading '-' ("-1"), is an operand.
  std::vector<std::string> Operands();

 private:
  std::vector<std::string> words_;
};

}  // namespace catalogue
