#include "catalogue/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace catalogue {
namespace {

using Words = std::vector<std::string>;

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
    Arguments arguments(c.words);
    arguments.Value("-o");
    arguments.Flag("--listing");
    EXPECT_EQ(arguments.Operands(), c.operands) << c.words.front();
  }
  Arguments unknown(Words{"1", "--lisitng"});
  EXPECT_THROW(unknown.Operands(), UsageError);
  // An option's value that looks like an option is its value.
  Arguments value(Words{"--disk", "-1"});
  EXPECT_EQ(value.Value("--disk"), "-1");
  EXPECT_TRUE(value.Operands().empty());
}

}  // namespace
}  // namespace catalogue
