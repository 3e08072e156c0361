#include "process/io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <optional>
#include <thread>

namespace process {

namespace {

// A device that says it is writable and then refuses again (the parallel-port driver has no
// poll of its own) is retried after this pause instead of in a busy loop.
constexpr std::chrono::milliseconds kBusyPause{5};

// The one write loop: `limit` is how long the other side may take nothing; none, for ever.
WriteEnd WriteWhole(int fd, std::string_view bytes,
                    std::optional<std::chrono::milliseconds> limit) {
  const auto next_deadline = [&] { return limit ? Clock::now() + *limit : kNoDeadline; };
  WriteEnd end;
  Clock::time_point deadline = next_deadline();
  bool poll_said_writable = false;
  while (end.taken < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + end.taken, bytes.size() - end.taken);
    if (written > 0) {
      end.taken += static_cast<std::size_t>(written);
      deadline = next_deadline();
      poll_said_writable = false;
      continue;
    }
    // Nothing taken and nothing said: a busy device, waited for; without a limit that wait
    // could never end, and it is refused.
    const int error = written < 0 ? errno : limit ? EAGAIN : EIO;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      end.error = error;
      return end;
    }
    if (Clock::now() >= deadline) {
      end.error = EAGAIN;
      end.no_progress = true;
      return end;
    }
    if (poll_said_writable) std::this_thread::sleep_for(kBusyPause);
    poll_said_writable = WaitReady(fd, POLLOUT, deadline);
  }
  return end;
}

}  // namespace

WriteEnd WriteAll(int fd, std::string_view bytes, std::chrono::milliseconds no_progress) {
  return WriteWhole(fd, bytes, no_progress);
}

bool WriteAll(int fd, std::string_view bytes) {
  const WriteEnd end = WriteWhole(fd, bytes, std::nullopt);
  if (end.error != 0) errno = end.error;
  return end.error == 0;
}

bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

bool ReadAllAt(int fd, std::span<std::uint8_t> out, off_t offset) {
  while (!out.empty()) {
    const ssize_t got = pread(fd, out.data(), out.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(got));
    offset += got;
  }
  return true;
}

ReadEnd ReadExactly(int fd, std::span<char> out, Clock::time_point deadline) {
  while (!out.empty()) {
    if (!WaitReady(fd, POLLIN, deadline)) return ReadEnd::kLate;
    const ssize_t got = read(fd, out.data(), out.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ReadEnd::kEnded;
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return ReadEnd::kDone;
}

int PollUntil(pollfd* fds, int count, Clock::time_point deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline != kNoDeadline) {
      // Rounded up, so 0.4 ms left waits 1 ms, not 0; a passed deadline clamps to 0 because a
      // negative timeout waits forever.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    const int ready = poll(fds, static_cast<nfds_t>(count), timeout);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

bool WaitReady(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  // POLLERR and POLLHUP also count as ready, even unrequested.
  return PollUntil(&entry, 1, deadline) > 0;
}

}  // namespace process
