// The whole program run as a script: keys on standard input, output into a file.

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace quorvent {
namespace {

using test::ProgramOptions;
using test::RunBinary;
using test::TempDir;

TEST(ProgramRun, IgnoredKeysThenEscapeEndInOrder) {
  TempDir dir;
  ProgramOptions options;
  options.input = std::string("x7a\r \0331", 8);
  options.directory = dir.path();
  options.set["QUORVENT_LPT1"] = (dir / "out.prn").string();
  const auto run = RunBinary(QUORVENT_BINARY, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST(ProgramRun, InputEndingAtAKeyWaitIsFatal) {
  TempDir dir;
  ProgramOptions options;
  options.input = "1";
  options.directory = dir.path();
  options.set["QUORVENT_DRIVE_A"] = dir.path().string();
  const auto run = RunBinary(QUORVENT_BINARY, options);
  EXPECT_EQ(run.status, 1);
  const std::string report = "\r\nInput past end of file in line 0 of module QUORVENT at address ";
  ASSERT_EQ(run.out.size(), report.size() + 9 + 2) << run.out;
  EXPECT_EQ(run.out.substr(0, report.size()), report);
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
}

}  // namespace
}  // namespace quorvent
