/*
 * Checks how ParseCommandLine turns one line into a list of SimpleCommand values, one for each
 * stage of the pipeline. Names come back in upper case while arguments and file names keep theirs,
 * and a malformed line must throw CommandError instead of giving part of a list.
 */
#include "command/command_line.h"

#include <gtest/gtest.h>

namespace command {
namespace {

TEST(CommandLine, SplitsAPipelineWithItsRedirections) {
  std::vector<SimpleCommand> p = ParseCommandLine(" DIR A:\\*.*|SORT >TEMP");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, "DIR");
  EXPECT_EQ(p[0].arguments, std::vector<std::string>{"A:\\*.*"});
  EXPECT_FALSE(p[0].output);
  EXPECT_EQ(p[1].name, "SORT");
  EXPECT_TRUE(p[1].arguments.empty());
  EXPECT_EQ(p[1].output, "TEMP");
  EXPECT_FALSE(p[1].append);

  // A slash ends the command name and starts an argument, so sort/r/+3 needs no blanks; b: still
  // belongs to DIR although it follows the redirection.
  p = ParseCommandLine("sort/r/+3 < in.txt >>OUT|dir>x b:");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].name, "SORT");
  EXPECT_EQ(p[0].arguments, (std::vector<std::string>{"/r", "/+3"}));
  EXPECT_EQ(p[0].input, "in.txt");
  EXPECT_EQ(p[0].output, "OUT");
  EXPECT_TRUE(p[0].append);
  EXPECT_EQ(p[1].name, "DIR");
  EXPECT_EQ(p[1].arguments, std::vector<std::string>{"b:"});
  EXPECT_EQ(p[1].output, "x");

  EXPECT_TRUE(ParseCommandLine("").empty());
  EXPECT_TRUE(ParseCommandLine("  \t ").empty());
}

TEST(CommandLine, RefusesEmptyCommandsAndMissingFileNames) {
  for (const char* line : {"|SORT", "DIR|", "DIR||SORT", "SORT >", "SORT < |DIR", ">TEMP"}) {
    EXPECT_THROW(ParseCommandLine(line), CommandError) << line;
  }
}

}  // namespace
}  // namespace command
