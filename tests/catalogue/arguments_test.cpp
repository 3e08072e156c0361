#include "catalogue/arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/option_table.h"

namespace catalogue {
namespace {

using Words = std::vector<std::string>;

const cli::Option kOptions[] = {{nullptr, 'o', cli::Takes::kValue},
                                {"listing", 0, cli::Takes::kNothing},
                                {"disk", 0, cli::Takes::kValue}};

TEST(Arguments, ADashedWordIsAnOperandUnlessItIsALongOption) {
  const struct {
    Words words;
    Words operands;
  } cases[] = {
      {{"-1"}, {"-1"}},                      // a disk labelled -1
      {{"-x.img", "-"}, {"-x.img", "-"}},    // an image's name, standard input
      {{"--", "--listing"}, {"--listing"}},  // after "--", nothing is an option
      {{"-o", "out", "-1"}, {"-1"}},         // a short option taken first
      {{"--listing", "--", "-1"}, {"-1"}},
  };
  for (const auto& c : cases) {
    Arguments arguments(c.words, kOptions);
    arguments.Value("-o");
    arguments.Flag("--listing");
    EXPECT_EQ(arguments.Operands(), c.operands) << c.words.front();
  }
  EXPECT_THROW(Arguments(Words{"1", "--lisitng"}, kOptions), UsageError);
  // An option's value that looks like an option is its value.
  Arguments value(Words{"--disk", "-1"}, kOptions);
  EXPECT_EQ(value.Value("--disk"), "-1");
  EXPECT_TRUE(value.Operands().empty());
}

TEST(Arguments, AnOptionTheCommandDidNotTakeIsRefused) {
  // A command takes some options only in some runs (--format onto sheets, not to a printer).
  Arguments arguments(Words{"--disk=a", "--listing", "x"}, kOptions);
  EXPECT_EQ(arguments.Value("--disk"), "a");
  EXPECT_THROW(arguments.Operands(), UsageError);
  Arguments taken(Words{"--disk=a", "--listing", "x"}, kOptions);
  taken.Value("--disk");
  taken.Flag("--listing");
  EXPECT_EQ(taken.Operands(), Words{"x"});
  // A name the table lacks is the command's fault, whatever was given.
  EXPECT_THROW(taken.Flag("--lisitng"), std::logic_error);
}

}  // namespace
}  // namespace catalogue
