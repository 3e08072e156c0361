// Whole reads and writes: at an offset of a file, and of a stream with a deadline.

#include "process/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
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

TEST(Io, AWriteWaitsWhileTheOtherSideTakesBytesAndGivesUpWhenItTakesNone) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  OwnedFd read_end(ends[0]), write_end(ends[1]);
  const int capacity = fcntl(write_end.get(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // Twice what the pipe holds, read away by a slow reader: every byte arrives.
  const std::string bytes(2 * static_cast<std::size_t>(capacity), 'x');
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    while (got.size() < bytes.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const ssize_t n = read(read_end.get(), buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const WriteEnd all = WriteAll(write_end.get(), bytes, std::chrono::seconds(5));
  reader.join();
  EXPECT_EQ(all.error, 0);
  EXPECT_EQ(all.taken, bytes.size());
  EXPECT_EQ(got, bytes);
  // Nobody reads now: what fits is taken, then it gives up, saying so.
  const WriteEnd stuck = WriteAll(write_end.get(), bytes, std::chrono::milliseconds(50));
  EXPECT_TRUE(stuck.no_progress);
  EXPECT_EQ(stuck.error, EAGAIN);
  EXPECT_EQ(stuck.taken, static_cast<std::size_t>(capacity));
  // A reader that is gone refuses the write.
  read_end.Reset();
  const auto previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteAll(write_end.get(), "x"));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace process
