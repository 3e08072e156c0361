// The whole program run as a script: keys on standard input, output into a file.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

namespace quorvent {
namespace {

using test::ProgramOptions;
using test::RunBinary;
using test::TempDir;

TEST(ProgramRun, IgnoredKeysThenEscapeEndInOrder) {
  TempDir dir;
  ProgramOptions options;
  // The octal escape ends after three digits, so the text holds ESC and then the key 1, and the
  // length of 8 also takes in the literal's closing NUL. Both bytes stand behind ESC, so a clean
  // exit with no output shows that the run ended there.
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
  // Key 1 gets a folder to read as drive A, so the run gets past it and fails at the next wait for
  // a key, where the input is used up.
  options.set["QUORVENT_DRIVE_A"] = dir.path().string();
  const auto run = RunBinary(QUORVENT_BINARY, options);
  EXPECT_EQ(run.status, 1);
  const std::string report = "\r\nInput past end of file in line 0 of module QUORVENT at address ";
  // The address itself is not compared: 9 characters are left for it, and 2 more for the closing
  // CR LF. The size has to be asserted first, because the substr calls below would throw on output
  // that is too short.
  ASSERT_EQ(run.out.size(), report.size() + 9 + 2) << run.out;
  EXPECT_EQ(run.out.substr(0, report.size()), report);
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
}

TEST(ProgramRun, ArgumentsAreHelpVersionOrRefused) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* out;  ///< a part of standard output, "" for none at all
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "QUORVENT_LPT1", ""},
      {{"--version"}, 0, "quorvent " QUORVENT_VERSION "\n", ""},
      {{"-h"}, 0, "QUORVENT_LPT1", ""},
      {{"foo"}, 2, "", "Usage: quorvent [-h | --help | --version]"},
      {{"-h", "-h"}, 2, "", "unexpected argument '-h'"},
      {{"--help", "--version"}, 2, "", "unexpected argument '--version'"},
      {{"--bogus"}, 2, "", "Try 'quorvent --help'"},
  };
  for (const auto& c : cases) {
    ProgramOptions options;
    options.arguments = c.arguments;
    options.input = "\033";  // were the program to start, it would end at once
    const auto run = RunBinary(QUORVENT_BINARY, options);
    // Each row needs at least one argument, since the first one labels its failures.
    const std::string name = c.arguments[0];
    EXPECT_EQ(run.status, c.status) << name;
    // The expected part, or nothing at all where nothing is expected.
    for (const auto& [got, part] : {std::pair{run.out, c.out}, std::pair{run.err, c.err}}) {
      if (*part) {
        EXPECT_NE(got.find(part), std::string::npos) << name << ": " << got;
      } else {
        EXPECT_EQ(got, "") << name;
      }
    }
  }
}

TEST(ProgramRun, TheHelpNamesEverySetting) {
  ProgramOptions options;
  options.arguments = {"--help"};
  const auto run = RunBinary(QUORVENT_BINARY, options);
  for (const char* setting : {"COMSPEC", "QUORVENT_LPT1", "QUORVENT_DRIVE_A", "QUORVENT_DRIVE_B",
                              "cups:QUEUE", "|COMMAND"}) {
    // Searching for one name at a time lets a failure say which is missing.
    EXPECT_NE(run.out.find(setting), std::string::npos) << setting;
  }
}

}  // namespace
}  // namespace quorvent
