#pragma once
// Writing a whole buffer to a descriptor, for the interpreter's output and the contained reader.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace drives {

/// Writes all of `bytes` to `fd`; false when the system refused part of them.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace drives
