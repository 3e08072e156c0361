#include "command/command_line.h"

#include <gtest/gtest.h>

#include "command/drive_table.h"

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

TEST(DosPath, WorksOutDotsAndNeverClimbsAboveTheRoot) {
  const struct {
    const char* typed;
    bool ok;
    char drive;
    std::vector<std::string> parts;
  } cases[] = {
      {"A:\\*.*", true, 'A', {"*.*"}}, {"b:", true, 'B', {}},
      {"TEMP", true, 'C', {"TEMP"}},   {"c:\\sub\\.\\..\\x/y", true, 'C', {"x", "y"}},
      {"A:\\*.*\\..", true, 'A', {}},  {"..\\TEMP", false, 0, {}},
      {"A:\\..\\*.*", false, 0, {}},   {"sub/../../etc/passwd", false, 0, {}},
      {"\\..", false, 0, {}},
  };
  for (const auto& c : cases) {
    std::optional<DosPath> path = ParseDosPath(c.typed);
    ASSERT_EQ(path.has_value(), c.ok) << c.typed;
    if (!path) continue;
    EXPECT_EQ(path->drive, c.drive) << c.typed;
    EXPECT_EQ(path->parts, c.parts) << c.typed;
  }
}

}  // namespace
}  // namespace command
