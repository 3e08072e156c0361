// Whole reads and writes: at an offset of a file, and of a stream with a deadline.

#include "process/io.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "process/owned_fd.h"

namespace process {
namespace {

TEST(Io, AFileIsWrittenAndReadWholeAtAnOffset) {
  const OwnedFd file(memfd_create("io-test", MFD_CLOEXEC));
  ASSERT_TRUE(WriteAllAt(file.get(), "hello", 0));
  ASSERT_TRUE(WriteAllAt(file.get(), "world", 3));
  std::vector<std::uint8_t> bytes(8);
  ASSERT_TRUE(ReadAllAt(file.get(), bytes, 0));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "helworld");
  // Past the end there is not enough to fill it.
  EXPECT_FALSE(ReadAllAt(file.get(), bytes, 1));
}

TEST(Io, AStreamIsReadWholeOrTellsHowItEnded) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  OwnedFd read_end(ends[0]), write_end(ends[1]);
  char out[4];
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(50); };
  ASSERT_TRUE(WriteAll(write_end.get(), "ab"));
  EXPECT_EQ(ReadExactly(read_end.get(), out, soon()), ReadEnd::kLate);
  ASSERT_TRUE(WriteAll(write_end.get(), "cdef"));
  EXPECT_EQ(ReadExactly(read_end.get(), out, soon()), ReadEnd::kDone);
  EXPECT_EQ(std::string(out, 4), "cdef");
  write_end.Reset();
  EXPECT_EQ(ReadExactly(read_end.get(), out, soon()), ReadEnd::kEnded);
}

}  // namespace
}  // namespace process
