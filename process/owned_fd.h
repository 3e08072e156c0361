#pragma once
// One owner for a file descriptor: whoever holds the object closes the descriptor, on every path.

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace process {

/// Owns one descriptor (or none, -1) and closes it at the end of its life. Moves, never copies.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  /// Closes the descriptor held (no retry after EINTR: Linux has released it already) and takes
  /// `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  /// Closes the descriptor held now and says whether the system took it: false, errno set, when
  /// the close failed, which is where a file system may tell a write it could not make (a full
  /// disk, NFS). EINTR counts as closed: Linux has released the descriptor already.
  bool Close() {
    const int fd = Release();
    return fd < 0 || close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_ = -1;
};

/// Closes `fd`, which no object owns (a descriptor a child inherited and lets go of), as its
/// owner would.
inline void CloseUnowned(int fd) { OwnedFd{fd}.Reset(); }

}  // namespace process
