// The whole program and its printer: what ESC leaves on LPT1 and how a failing printer ends the
// run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace quorvent {
namespace {

using test::ProgramOptions;
using test::ReadFile;
using test::RunBinary;
using test::TempDir;
using test::WriteFile;

const std::string kResetSequence("\033T\022\033E\033@\r\n");

ProgramOptions EscapeWithPrinter(const TempDir& dir, const std::string& lpt1) {
  ProgramOptions options;
  options.input = "\033";
  options.directory = dir.path();
  options.set["QUORVENT_LPT1"] = lpt1;
  return options;
}

// The fatal report as it appears on a redirected standard output.
void ExpectReport(const test::ProgramRun& run, const std::string& message) {
  EXPECT_EQ(run.status, 1);
  const std::string start = "\r\n" + message + " in line 0 of module QUORVENT at address ";
  EXPECT_EQ(run.out.substr(0, start.size()), start) << run.out;
}

TEST(PrinterProgram, EscapeAppendsTheResetSequenceToTheSpoolFile) {
  TempDir dir;
  const auto spool = dir / "out.prn";
  for (int run_number = 1; run_number <= 2; ++run_number) {
    const auto run = RunBinary(QUORVENT_BINARY, EscapeWithPrinter(dir, spool.string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(spool), kResetSequence + kResetSequence);
}

TEST(PrinterProgram, DevFullEndsWithOutOfPaper) {
  TempDir dir;
  ExpectReport(RunBinary(QUORVENT_BINARY, EscapeWithPrinter(dir, "/dev/full")), "Out of paper");
}

TEST(PrinterProgram, MissingDeviceIsUnavailable) {
  TempDir dir;
  ExpectReport(RunBinary(QUORVENT_BINARY, EscapeWithPrinter(dir, "/dev/quorvent-no-such-printer")),
               "Device unavailable");
}

TEST(PrinterProgram, DefaultDestinationIsLp0) {
  if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this machine has a /dev/lp0";
  TempDir dir;
  ProgramOptions options = EscapeWithPrinter(dir, "");
  options.set.clear();
  options.unset = {"QUORVENT_LPT1"};
  const auto run = RunBinary(QUORVENT_BINARY, options);
  ExpectReport(run, "Device unavailable");
  EXPECT_EQ(run.err, "printer: /dev/lp0 (QUORVENT_LPT1 is not set)\nNo such file or directory\n");
}

// A print command that loses the reset job, with or without a failure status, must not end the
// run as a success; standard error says which destination and what the command said.
TEST(PrinterProgram, LostPrintJobEndsTheRunAsAFailure) {
  const struct {
    const char* command;
    const char* said;
  } cases[] = {
      {"|true", "the print command ended without reading"},
      {"|cat >/dev/null; echo 'lp: no such queue' >&2; exit 1", "lp: no such queue"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto run = RunBinary(QUORVENT_BINARY, EscapeWithPrinter(dir, c.command));
    ExpectReport(run, "Device unavailable");
    EXPECT_EQ(run.err.find(std::string("printer: ") + c.command + " (QUORVENT_LPT1)\n"), 0u)
        << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

TEST(PrinterProgram, PrintCommandOutputStaysOffTheScreen) {
  TempDir dir;
  const auto job = dir / "job.prn";
  const auto run = RunBinary(
      QUORVENT_BINARY,
      EscapeWithPrinter(dir, "|echo request; echo complaint >&2; cat > '" + job.string() + "'"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(job), kResetSequence);
}

// A label job far larger than a pipe holds, to a command that reads one byte and ends: the
// program must report the printer, not die of SIGPIPE.
TEST(PrinterProgram, PrintCommandThatEndsEarlyIsUnavailable) {
  TempDir dir;
  WriteFile(dir / "TEMP",
            "\r\n\r\n        3 File(s)     1457664 bytes free\r\n"
            " Directory of  A:\\\r\n Volume in drive A is WORK\r\n"
            "A        TXT       10   1-01-94  12:00p\r\n");
  ProgramOptions options = EscapeWithPrinter(dir, "|head -c 1 >/dev/null");
  options.input = "3DISK\rone\rtwo\r100\r\033";
  const auto run = RunBinary(QUORVENT_BINARY, options);
  EXPECT_NE(run.status, 128 + 13) << "killed by SIGPIPE";
  EXPECT_NE(run.out.find("Device unavailable in line 0 of module QUORVENT"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace quorvent
