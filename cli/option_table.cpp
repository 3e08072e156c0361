#include "cli/option_table.h"

#include <getopt.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace cli {

namespace {

// getopt_long gives a long option back as this plus its index in the table, a letter as itself.
constexpr int kFirstLong = 256;

// The table in getopt_long's own form, kept for one reading.
struct GetoptTable {
  std::vector<option> longs;
  std::string letters;  // "-:" first: operands in order, a missing value told apart
};

GetoptTable ForGetopt(std::span<const Option> table) {
  GetoptTable out{{}, "-:"};
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    const Option& entry = table[i];
    const int has_arg = entry.takes == Takes::kNothing ? no_argument
                        : entry.takes == Takes::kValue ? required_argument
                                                       : optional_argument;
    if (entry.name) out.longs.push_back({entry.name, has_arg, nullptr, kFirstLong + i});
    if (entry.letter) {
      out.letters += entry.letter;
      if (entry.takes != Takes::kNothing) out.letters += entry.takes == Takes::kValue ? ":" : "::";
    }
  }
  out.longs.push_back({nullptr, 0, nullptr, 0});
  return out;
}

const Option* ByLetter(std::span<const Option> table, int letter) {
  for (const Option& entry : table) {
    if (entry.letter != 0 && entry.letter == letter) return &entry;
  }
  return nullptr;
}

const Option* ByName(std::span<const Option> table, std::string_view name) {
  for (const Option& entry : table) {
    if (entry.name && name == entry.name) return &entry;
  }
  return nullptr;
}

Word Plain(Word::Kind kind, const char* text) { return {kind, text, nullptr, std::nullopt}; }

bool IsOperand(std::string_view word) { return word.size() < 2 || word[0] != '-'; }

// What the rules make of `word` before getopt_long sees it: an operand or an unknown option, or
// nothing when getopt_long is to read it.
std::optional<Word::Kind> Precheck(std::string_view word, std::span<const Option> table,
                                   const Rules& rules) {
  if (word == "--" || IsOperand(word)) return std::nullopt;  // getopt_long's own
  if (word.starts_with("--")) {
    if (rules.abbreviations) return std::nullopt;
    const std::string_view name = word.substr(2, word.find('=') - 2);
    if (ByName(table, name)) return std::nullopt;
    return Word::Kind::kUnknown;
  }
  if (rules.joined_letters) return std::nullopt;
  if (word.size() == 2 && ByLetter(table, word[1])) return std::nullopt;
  return Word::Kind::kOperand;
}

// One answer of getopt_long as a word; `word` is the argument it came from.
Word FromGetopt(int answer, const char* word, std::span<const Option> table) {
  if (answer == 1) return Plain(Word::Kind::kOperand, optarg);
  if (answer == ':') return Plain(Word::Kind::kNeedsValue, word);
  if (answer == '?') {
    // An option of the table given a value it does not take; otherwise none of the table.
    const bool unwanted =
        optopt >= kFirstLong && optopt < kFirstLong + static_cast<int>(table.size());
    return Plain(unwanted ? Word::Kind::kUnwantedValue : Word::Kind::kUnknown, word);
  }
  const Option* entry =
      answer >= kFirstLong ? &table[answer - kFirstLong] : ByLetter(table, answer);
  Word out = Plain(Word::Kind::kOption, word);
  out.option = entry;
  if (optarg) out.value = optarg;
  return out;
}

// Makes getopt_long start afresh at argv[1]: what it kept of an earlier reading (where it was in
// that reading's words) is dropped, even when the rules pass over the first words themselves.
void StartAfresh() {
  char program[] = "";
  char* none[] = {program, nullptr};
  const option no_options[] = {{nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;
  getopt_long(1, none, "-", no_options, nullptr);
  optind = 1;
}

}  // namespace

std::vector<Word> ReadWords(int argc, char** argv, std::span<const Option> table,
                            const Rules& rules) {
  const GetoptTable getopt_table = ForGetopt(table);
  std::vector<Word> words;
  StartAfresh();
  int next = 1;         // the first argument not read yet
  bool inside = false;  // getopt_long is half-way through the letters joined in argv[next]
  while (next < argc) {
    if (!inside) {
      if (rules.options_first && IsOperand(argv[next])) break;
      if (const auto kind = Precheck(argv[next], table, rules)) {
        words.push_back(Plain(*kind, argv[next]));
        optind = ++next;
        if (rules.options_first && *kind == Word::Kind::kOperand) break;
        continue;
      }
    }
    const int answer =
        getopt_long(argc, argv, getopt_table.letters.c_str(), getopt_table.longs.data(), nullptr);
    if (answer == -1) {
      if (optind > next) words.push_back(Plain(Word::Kind::kEnd, argv[next]));  // "--"
      next = optind;
      break;
    }
    words.push_back(FromGetopt(answer, argv[next], table));
    inside = optind == next;
    if (!inside) next = optind;
    if (rules.options_first && answer == 1) break;
  }
  for (; next < argc; ++next) words.push_back(Plain(Word::Kind::kOperand, argv[next]));
  return words;
}

std::vector<Word> ReadWords(const std::vector<std::string>& words, std::span<const Option> table,
                            const Rules& rules) {
  std::vector<char*> argv{const_cast<char*>("")};
  for (const std::string& each : words) argv.push_back(const_cast<char*>(each.c_str()));
  argv.push_back(nullptr);
  return ReadWords(static_cast<int>(words.size()) + 1, argv.data(), table, rules);
}

std::string Spelling(const Option& option) {
  if (option.name) return std::string("--") + option.name;
  return std::string("-") + option.letter;
}

bool Names(const Option& option, const std::string& word) {
  if (word.starts_with("--")) return option.name && word.substr(2) == option.name;
  return option.letter != 0 && word.size() == 2 && word[0] == '-' && word[1] == option.letter;
}

}  // namespace cli
