#pragma once
// Whole writes and waits with a deadline on descriptors, the same for every program.

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace process {

using Clock = std::chrono::steady_clock;

/// No deadline: wait as long as it takes.
inline constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

/// How a write of all of some bytes ended.
struct WriteEnd {
  std::size_t taken = 0;     ///< the bytes handed over (all of them when error is 0)
  int error = 0;             ///< 0, or the errno of the write that was refused
  bool no_progress = false;  ///< the other side took nothing for the limit (error is EAGAIN)
};

/// Writes all of `bytes` to `fd`, blocking or not, going on after a signal. While the other side
/// takes nothing (a printer out of paper, a full pipe) it waits until it takes more, but for no
/// longer than `no_progress` since the last byte it took.
WriteEnd WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds no_progress);

/// Writes all of `bytes` to `fd`, going on after a signal and waiting as long as the other side
/// takes; false (errno set) when the system refused part of them.
bool WriteAll(int fd, std::string_view bytes);

/// Writes all of `bytes` to the file `fd` from `offset` on, going on after a signal; false
/// (errno set) when the system refused part of them.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset);

/// Fills `out` from the file `fd` from `offset` on, going on after a signal; false when the
/// file ends first or the system refused.
bool ReadAllAt(int fd, std::span<std::uint8_t> out, off_t offset);

/// How ReadExactly ended.
enum class ReadEnd { kDone, kEnded, kLate };

/// Fills `out` from the stream `fd`, waiting for its bytes until `deadline` and going on after
/// a signal: kDone, kEnded when the stream ended first or the system refused, kLate when the
/// deadline came first.
ReadEnd ReadExactly(int fd, std::span<char> out, Clock::time_point deadline);

/// Waits until one of `fds` reports an event or `deadline` passes, going on after a signal with
/// the time that is left. The number of ready entries (their revents set), 0 at the deadline, -1
/// with errno on a failure.
int PollUntil(pollfd* fds, int count, Clock::time_point deadline);

/// The same for one descriptor and `events`: true when it is ready before the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline);

}  // namespace process
