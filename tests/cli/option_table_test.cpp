// The one reading of a command line: what each word becomes under each set of rules.
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Kind = Word::Kind;

const Option kTable[] = {
    {"output", 'o', Takes::kValue},     {"help", 'h', Takes::kNothing},
    {"list", 0, Takes::kOptionalValue}, {"template", 0, Takes::kValue},
    {"templates", 0, Takes::kValue},    {nullptr, 'x', Takes::kNothing},
};

// A word read back as text: "--output=a" for an option and its value, "[b]" for an operand,
// "?word" unknown, ":word" without its value, "!word" with a value it does not take.
std::string Show(const Word& word) {
  switch (word.kind) {
    case Kind::kOption:
      return Spelling(*word.option) + (word.value ? "=" + *word.value : "");
    case Kind::kOperand:
      return "[" + word.text + "]";
    case Kind::kUnknown:
      return "?" + word.text;
    case Kind::kNeedsValue:
      return ":" + word.text;
    case Kind::kUnwantedValue:
      return "!" + word.text;
    case Kind::kEnd:
      return word.text;
  }
  return "";
}

std::string Read(const std::vector<std::string>& words, const Rules& rules) {
  std::string out;
  for (const Word& word : ReadWords(words, kTable, rules)) {
    out += (out.empty() ? "" : " ") + Show(word);
  }
  return out;
}

TEST(OptionTable, EachWordIsReadAsTheRulesSay) {
  const Rules gnu;
  const Rules strict{.abbreviations = false, .joined_letters = false};
  const Rules first{.abbreviations = false, .joined_letters = false, .options_first = true};
  const struct {
    std::vector<std::string> words;
    const Rules& rules;
    const char* read;
  } cases[] = {
      {{"-o", "a", "b", "--output=c", "--output", "d"},
       gnu,
       "--output=a [b] --output=c --output=d"},
      {{"-oa", "-hx"}, gnu, "--output=a --help -x"},
      {{"--out", "a", "--h", "--templ", "x"}, gnu, "--output=a --help ?--templ [x]"},
      {{"--template", "t"}, gnu, "--template=t"},  // a whole name is itself, not a start
      {{"--list", "all", "--list=all"}, gnu, "--list [all] --list=all"},
      {{"--help=yes", "--bogus=1", "-y", "-o"}, gnu, "!--help=yes ?--bogus=1 ?-y :-o"},
      {{"--output"}, gnu, ":--output"},
      {{"--output", "-h"}, gnu, "--output=-h"},  // a value may start with a dash
      {{"a", "--", "--help", "-", "-o"}, gnu, "[a] -- [--help] [-] [-o]"},
      {{"--out", "a", "-1", "-x.img", "-oa", "-o", "b"},
       strict,
       "?--out [a] [-1] [-x.img] [-oa] --output=b"},
      {{"--output=a", "-x", "--help=1"}, strict, "--output=a -x !--help=1"},
      {{"-h", "/C", "DIR", "-h", "--", "x"}, first, "--help [/C] [DIR] [-h] [--] [x]"},
      {{"--", "-h"}, first, "-- [-h]"},
      {{"-1", "-h"}, first, "[-1] [-h]"},
      {{"--bogus", "-h", "x"}, first, "?--bogus --help [x]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.words, c.rules), c.read) << c.words.front();
  }
}

TEST(OptionTable, ASecondReadingStartsAfresh) {
  // A reading left half-way through joined letters must not leak into the next one.
  EXPECT_EQ(Read({"-hx", "a"}, {}), "--help -x [a]");
  EXPECT_EQ(Read({"-hhx"}, {.options_first = true}), "--help --help -x");
  EXPECT_EQ(Read({"b"}, {}), "[b]");
  // Nor may a reading whose words are gone, when the rules pass over the next one's first word.
  EXPECT_EQ(Read({"-hx"}, {}), "--help -x");  // ends at the end of a word of letters
  EXPECT_EQ(Read({"--nothing-of-the-table", "-h"}, {.abbreviations = false}),
            "?--nothing-of-the-table --help");
  EXPECT_EQ(Read({"-1", "-h"}, {.joined_letters = false}), "[-1] --help");
}

TEST(OptionTable, NamesTellEachSpelling) {
  EXPECT_TRUE(Names(kTable[0], "--output"));
  EXPECT_TRUE(Names(kTable[0], "-o"));
  EXPECT_FALSE(Names(kTable[0], "--out"));
  EXPECT_TRUE(Names(kTable[5], "-x"));
  EXPECT_FALSE(Names(kTable[5], "--x"));
  EXPECT_EQ(Spelling(kTable[5]), "-x");
}

}  // namespace
}  // namespace cli
