/*
 * Sorts the words after a command's name into one ordered list of options and operands, then lets
 * the command claim options by asking for them. The lookups by name all go through Values, which
 * marks what it returns as taken. Operands relies on those marks, so a command must ask for all
 * its options before it calls Operands; otherwise an option it does support is reported as
 * unknown.
 */
#include "catalogue/arguments.h"

#include <algorithm>
#include <utility>

namespace catalogue {

Arguments::Arguments(const std::vector<std::string>& words, std::span<const cli::Option> options)
    : options_(options.begin(), options.end()) {
  for (cli::Word& word :
       cli::ReadWords(words, options, {.abbreviations = false, .joined_letters = false})) {
    switch (word.kind) {
      case cli::Word::Kind::kOption:
        given_.push_back({std::move(word.text), *word.option, std::move(word.value)});
        break;
      case cli::Word::Kind::kOperand:
        given_.push_back({std::move(word.text), std::nullopt, std::nullopt});
        break;
      case cli::Word::Kind::kEnd:
        break;
      case cli::Word::Kind::kNeedsValue:
        throw UsageError("option " + word.text + " needs a value");
      case cli::Word::Kind::kUnknown:
      case cli::Word::Kind::kUnwantedValue:
        throw UsageError("unknown option '" + word.text + "'");
    }
  }
}

bool Arguments::Flag(const std::string& name) { return !Values(name).empty(); }

std::vector<std::string> Arguments::Values(const std::string& name) {
  // The table is checked before the words given, so a name it lacks throws even when the user
  // never typed that option.
  if (std::none_of(options_.begin(), options_.end(),
                   [&name](const cli::Option& option) { return cli::Names(option, name); })) {
    throw std::logic_error("the command asks for " + name + ", which its table of options lacks");
  }
  std::vector<std::string> values;
  for (Given& given : given_) {
    if (!given.option || !cli::Names(*given.option, name)) continue;
    given.taken = true;
    // An option without a value still adds an empty string, which is how Flag tells given from not
    // given.
    values.push_back(given.value.value_or(""));
  }
  return values;
}

std::optional<std::string> Arguments::Value(const std::string& name) {
  std::vector<std::string> values = Values(name);
  if (values.empty()) return std::nullopt;
  // Values has marked the earlier ones as taken too, so `-o a -o b` yields b and Operands does not
  // complain about a.
  return values.back();
}

std::vector<std::string> Arguments::Operands() {
  std::vector<std::string> operands;
  for (const Given& given : given_) {
    if (!given.option) {
      operands.push_back(given.text);
    } else if (!given.taken) {
      throw UsageError("unknown option '" + given.text + "'");
    }
  }
  return operands;
}

}  // namespace catalogue
