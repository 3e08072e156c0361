/*
 * Checks how a typed DOS path splits into a drive letter and its parts, with drive C assumed when
 * none is typed and any climb above the root refused.
 */
#include "drives/drive_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace drives {
namespace {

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
    // Refused rows stop here, so their drive of 0 is never compared.
    if (!path) continue;
    EXPECT_EQ(path->drive, c.drive) << c.typed;
    EXPECT_EQ(path->parts, c.parts) << c.typed;
  }
}

}  // namespace
}  // namespace drives
