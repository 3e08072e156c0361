// The child process that untrusted readers run in: what it read comes back whole, and whatever
// the reader does instead (crash, loop, chatter, throw) comes back as a drive failure.

#include "drives/contained_read.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace drives {
namespace {

using std::chrono::milliseconds;

RootDirectory SampleRoot() {
  RootDirectory root;
  root.label = "ARCHIVE    ";
  root.free_bytes = 1'457'664;
  root.entries.push_back({"LETTER1", "TXT", kArchive, 948, 0x1ACE, 0x4980});
  root.entries.push_back({"SUB", "", kDirectory, 0, 0, 0});
  return root;
}

/// The failure that `read` ends in, run in the child with `limit`.
std::string FailureOf(const std::function<RootDirectory()>& read, milliseconds limit) {
  try {
    ReadRootContained(read, limit, "libdsk");
  } catch (const DriveError& error) {
    EXPECT_EQ(error.failure(), DriveFailure::kGeneralFailure);
    return error.what();
  }
  return "read";
}

TEST(ContainedRead, BringsBackTheRootOrTheReasonAndNothingTheReaderPrinted) {
  // The reader's chatter goes nowhere: not into the listing on standard output, nor under it.
  int saved_out = dup(1), saved_err = dup(2), captured = memfd_create("captured", MFD_CLOEXEC);
  dup2(captured, 1);
  dup2(captured, 2);
  RootDirectory root = ReadRootContained(
      [] {
        std::puts("Loading IMD file into memory");
        std::fflush(stdout);
        std::fputs("Checking compression\n", stderr);
        return SampleRoot();
      },
      milliseconds(10'000), "libdsk");
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out), close(saved_err);
  EXPECT_EQ(lseek(captured, 0, SEEK_END), 0);
  close(captured);
  EXPECT_EQ(EncodeRoot(root), EncodeRoot(SampleRoot()));
  EXPECT_EQ(root.label, SampleRoot().label);
  ASSERT_EQ(root.entries.size(), 2u);
  EXPECT_EQ(root.entries[0].dos_time, 0x4980);

  try {
    ReadRootContained(
        []() -> RootDirectory { throw DriveError(DriveFailure::kNotReady, "no disk"); },
        milliseconds(10'000), "libdsk");
    ADD_FAILURE() << "read";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.failure(), DriveFailure::kNotReady);
    EXPECT_STREQ(error.what(), "no disk");
  }
}

TEST(ContainedRead, AReaderThatCrashesLoopsOrEndsSilentlyIsAGeneralFailure) {
  EXPECT_EQ(FailureOf([]() -> RootDirectory { std::abort(); }, milliseconds(10'000)),
            "libdsk crashed reading it (Aborted)");
  EXPECT_EQ(FailureOf([]() -> RootDirectory { _exit(3); }, milliseconds(10'000)),
            "libdsk gave up reading it (exit status 3)");
  EXPECT_EQ(FailureOf(
                []() -> RootDirectory {
                  for (;;) pause();
                },
                milliseconds(200)),
            "libdsk did not finish reading it within 1 second");
}

TEST(ContainedRead, OnlyAWholeOutcomeIsTakenFromTheChild) {
  for (const std::string& whole :
       {EncodeRoot(SampleRoot()), EncodeFailure(DriveError(DriveFailure::kNotReady, "why"))}) {
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      RootDirectory root;
      EXPECT_FALSE(DecodeOutcome(whole.substr(0, cut), root)) << cut;
    }
    RootDirectory root;
    EXPECT_FALSE(DecodeOutcome(whole + "x", root));
  }
}

}  // namespace
}  // namespace drives
