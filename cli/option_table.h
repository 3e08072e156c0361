#pragma once
// Every program's command line is read one way: a table of the options it knows, read by
// getopt_long into the words the program then acts on, in the order they were given. Each program
// keeps its own rules for what it does with them (which come first, how a refusal is worded).

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cli {

/// Whether an option takes a value: never, always (--name VALUE, --name=VALUE, -n VALUE, -nVALUE),
/// or only when written --name=VALUE.
enum class Takes { kNothing, kValue, kOptionalValue };

/// One option of a program or a command. A long name, a letter, or both (one option, two
/// spellings).
struct Option {
  const char* name;  ///< without its dashes ("output"), or nullptr for a letter alone
  char letter;       ///< 'o' for -o, or 0 for a long name alone
  Takes takes;
  int id = 0;  ///< the program's own number for it, to switch on
};

/// The two options every program knows: its help and its version, each to standard output.
inline constexpr Option kHelpOption{"help", 'h', Takes::kNothing};
inline constexpr Option kVersionOption{"version", 0, Takes::kNothing};

/// How strictly the words are read, beyond what getopt_long does itself.
struct Rules {
  /// A long option may be shortened to any start that names it alone (--out for --output).
  bool abbreviations = true;
  /// Letters may be joined (-hv, -ofile). Without it a word with one dash is an option only when
  /// it is exactly a letter of the table ("-o"); any other ("-1", "-x.img", "-ofile") is an
  /// operand: a disk's label, an image's name.
  bool joined_letters = true;
  /// The first operand ends the options: it and every word after it are operands, as written.
  bool options_first = false;
};

/// One word, or one option with its value, of a command line read against a table.
struct Word {
  enum class Kind {
    kOption,         ///< an option of the table; `option` and `value` say which and what
    kOperand,        ///< `text` is the operand
    kUnknown,        ///< `text` is no option of the table (or names several, shortened)
    kNeedsValue,     ///< `text` is an option that takes a value, with none after it
    kUnwantedValue,  ///< `text` gives a value (--name=VALUE) to an option that takes none
    kEnd             ///< "--": every word after it is an operand
  };
  Kind kind;
  std::string text;                  ///< the word as given (the option's word for an option)
  const Option* option = nullptr;    ///< kOption: the entry of the table
  std::optional<std::string> value;  ///< kOption: the value given, if any
};

/// Reads the words `argv[1]` to `argv[argc - 1]` against `table`, every one of
/// them in order. "--" ends the options (a program that takes no operand may refuse it); a word
/// "-" is an operand.
std::vector<Word> ReadWords(int argc, char** argv, std::span<const Option> table,
                            const Rules& rules = {});

/// The same for words held as strings (a command's words after its name).
std::vector<Word> ReadWords(const std::vector<std::string>& words, std::span<const Option> table,
                            const Rules& rules = {});

/// How `option` is written: "--output", or "-o" when it has no long name.
std::string Spelling(const Option& option);

/// Whether `word` names `option` as the program asks for it ("--output" or "-o").
bool Names(const Option& option, const std::string& word);

}  // namespace cli
