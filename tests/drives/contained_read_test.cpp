// The child process that untrusted readers run in: what it read comes back whole, and whatever
// the reader does instead (crash, loop, chatter, throw) comes back as a drive failure.

#include "drives/contained_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "process/owned_fd.h"

namespace drives {
namespace {

using std::chrono::milliseconds;

/// A reader's result: any bytes, a NUL among them.
ContainedBytes SampleResult() {
  const std::string text = std::string("ARCHIVE\0\xE5\r\n", 12) + std::string(70000, 'x');
  return ContainedBytes(text.begin(), text.end());
}

/// The failure that `read` ends in, run in the child with `limit`.
std::string FailureOf(const std::function<ContainedBytes()>& read, milliseconds limit,
                      std::size_t most = 1 << 20) {
  try {
    ReadContained(read, limit, "libdsk", most);
  } catch (const DriveError& error) {
    EXPECT_EQ(error.failure(), DriveFailure::kGeneralFailure);
    return error.what();
  }
  return "read";
}

TEST(ContainedRead, BringsBackTheRootOrTheReasonAndNothingTheReaderPrinted) {
  // The reader's chatter goes nowhere: not into the listing on standard output, nor under it.
  process::OwnedFd saved_out(dup(1)), saved_err(dup(2)),
      captured(memfd_create("captured", MFD_CLOEXEC));
  dup2(captured.get(), 1);
  dup2(captured.get(), 2);
  ContainedBytes result = ReadContained(
      [] {
        std::puts("Loading IMD file into memory");
        std::fflush(stdout);
        std::fputs("Checking compression\n", stderr);
        return SampleResult();
      },
      milliseconds(10'000), "libdsk", 1 << 20);
  dup2(saved_out.get(), 1);
  dup2(saved_err.get(), 2);
  saved_out.Reset(), saved_err.Reset();
  EXPECT_EQ(lseek(captured.get(), 0, SEEK_END), 0);
  captured.Reset();
  EXPECT_EQ(result, SampleResult());

  try {
    ReadContained(
        []() -> ContainedBytes {
          throw DriveError(DriveFailure::kGeneralFailure, "a CP/M one", DiskKind::kCpm);
        },
        milliseconds(10'000), "libdsk", 1 << 20);
    ADD_FAILURE() << "read";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.failure(), DriveFailure::kGeneralFailure);
    EXPECT_EQ(error.kind(), DiskKind::kCpm);
    EXPECT_STREQ(error.what(), "a CP/M one");
  }
}

TEST(ContainedRead, AReaderThatCrashesLoopsFloodsOrEndsSilentlyIsAGeneralFailure) {
  EXPECT_EQ(FailureOf([]() -> ContainedBytes { std::abort(); }, milliseconds(10'000)),
            "damaged disk image (libdsk failed reading it: Aborted)");
  EXPECT_EQ(FailureOf([]() -> ContainedBytes { _exit(3); }, milliseconds(10'000)),
            "damaged disk image (libdsk gave up reading it: exit status 3)");
  EXPECT_EQ(FailureOf([] { return ContainedBytes(300'000, 'x'); }, milliseconds(10'000), 100'000),
            "damaged disk image (libdsk made more of it than a diskette holds)");
  EXPECT_EQ(FailureOf(
                []() -> ContainedBytes {
                  for (;;) pause();
                },
                milliseconds(200)),
            "libdsk did not finish reading it within 1 second");
  EXPECT_EQ(FailureOf(
                []() -> ContainedBytes {
                  close_range(3, ~0U, 0);
                  for (;;) pause();
                },
                milliseconds(200)),
            "libdsk did not finish reading it within 1 second");
}

TEST(ContainedRead, OnlyAWholeOutcomeIsTakenFromTheChild) {
  for (const std::string& whole :
       {EncodeResult("result"), EncodeFailure(DriveError(DriveFailure::kNotReady, "why"))}) {
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      std::size_t start = 0;
      EXPECT_FALSE(FindResult(whole.substr(0, cut), start)) << cut;
    }
    std::size_t start = 0;
    EXPECT_FALSE(FindResult(whole + "x", start));
  }
}

/// The input's bytes, read from the file the child was given, with `suffix` after them.
ContainedBytes InputOf(int input, const std::string& suffix) {
  ContainedBytes bytes(static_cast<std::size_t>(lseek(input, 0, SEEK_END)));
  EXPECT_EQ(pread(input, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  bytes.insert(bytes.end(), suffix.begin(), suffix.end());
  return bytes;
}

ContainedBytes Bytes(const std::string& text) { return ContainedBytes(text.begin(), text.end()); }

/// A reader child's body that does as its request says: echo the input, tell its process, or
/// crash, hang, flood, fail, or fail only in a child that has read before.
ContainedBytes Obey(int input, const std::string& request) {
  static int reads = 0;
  ++reads;
  if (request == "pid") return Bytes(std::to_string(getpid()));
  if (request == "abort") std::abort();
  if (request == "hang") {
    for (;;) pause();
  }
  if (request == "flood") return ContainedBytes(300'000, 'x');
  if (request == "close and hang") {
    close_range(3, ~0U, 0);
    for (;;) pause();
  }
  if (request == "fail") throw DriveError(DriveFailure::kNotReady, "no diskette in the drive");
  if (request == "fail after others" && reads > 1) std::abort();
  // Hangs the first time, when the file it names is not there yet, and makes it.
  if (request.rfind("hang once ", 0) == 0 &&
      open(request.substr(10).c_str(), O_CREAT | O_EXCL, 0600) >= 0) {
    for (;;) pause();
  }
  return InputOf(input, "+" + request);
}

TEST(ContainedReader, ReadsOneInputAfterAnotherInOneChild) {
  ContainedReader reader(Obey, milliseconds(10'000), "libdsk", 100'000);
  const ContainedBytes first = reader.Read(SampleResult(), "pid");
  EXPECT_EQ(reader.Read(SampleResult(), "pid"), first);
  const ContainedBytes input = SampleResult();
  ContainedBytes expected = input;
  expected.insert(expected.end(), {'+', 'a'});
  EXPECT_EQ(reader.Read(input, "a"), expected);
  // A shorter input after a longer one is all the child sees.
  EXPECT_EQ(reader.Read(Bytes("ab"), "b"), Bytes("ab+b"));
}

TEST(ContainedReader, AFailureCostsOnlyItsOwnRead) {
  ContainedReader reader(Obey, milliseconds(200), "libdsk", 100'000);
  const struct {
    const char* request;
    const char* reason;
  } cases[] = {
      {"abort", "damaged disk image (libdsk failed reading it: Aborted)"},
      {"hang", "libdsk did not finish reading it within 1 second"},
      {"close and hang", "libdsk did not finish reading it within 1 second"},
      {"flood", "damaged disk image (libdsk made more of it than a diskette holds)"},
      {"fail", "no diskette in the drive"},
  };
  for (const auto& c : cases) {
    const ContainedBytes before = reader.Read(Bytes("in"), "pid");
    try {
      reader.Read(Bytes("in"), c.request);
      ADD_FAILURE() << c.request << " read";
    } catch (const DriveError& error) {
      EXPECT_STREQ(error.what(), c.reason);
    }
    EXPECT_EQ(reader.Read(Bytes("in"), "x"), Bytes("in+x")) << c.request;
    // The child that failed is gone: the next read is a new one's.
    EXPECT_NE(reader.Read(Bytes("in"), "pid"), before) << c.request;
  }
}

TEST(ContainedReader, AReadThatFailsAfterOthersIsReadAgainInANewChild) {
  ContainedReader reader(Obey, milliseconds(10'000), "libdsk", 100'000);
  EXPECT_EQ(reader.Read(Bytes("in"), "a"), Bytes("in+a"));
  EXPECT_EQ(reader.Read(Bytes("in"), "fail after others"), Bytes("in+fail after others"));
}

TEST(ContainedReader, AReadThatRanOutOfTimeWithoutRunningIsReadAgainOnce) {
  // The second go is given the time a loaded machine may need to start a child.
  ContainedReader reader(Obey, milliseconds(1000), "libdsk", 100'000);
  char folder[] = "/tmp/contained-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string mark = std::string(folder) + "/hung";
  EXPECT_EQ(reader.Read(Bytes("in"), "hang once " + mark), Bytes("in+hang once " + mark));
  // One that hangs every time is given up after its second go.
  ContainedReader quick(Obey, milliseconds(200), "libdsk", 100'000);
  try {
    quick.Read(Bytes("in"), "hang");
    ADD_FAILURE() << "read";
  } catch (const DriveError& error) {
    EXPECT_STREQ(error.what(), "libdsk did not finish reading it within 1 second");
  }
  unlink(mark.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace drives
