#include "process/io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace process {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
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
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    const int ready = poll(fds, static_cast<nfds_t>(count), timeout);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

bool WaitReady(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  return PollUntil(&entry, 1, deadline) > 0;
}

}  // namespace process
