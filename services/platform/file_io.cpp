#include "services/platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "process/io.h"
#include "process/owned_fd.h"

namespace quorvent {

void WriteStandardOutput(std::string_view bytes) { process::WriteAll(STDOUT_FILENO, bytes); }

FileResult OpenFileForReading(const std::string& path) {
  // O_NONBLOCK makes a lease conflict an immediate refusal, like a sharing violation; reads
  // then block as usual.
  const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (handle < 0) {
    // A socket cannot be opened at all (ENXIO): it is no file, not a missing device.
    const int error = errno;
    struct stat info {};
    if (error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      return FileResult{-1, EACCES};
    }
    return FileResult{-1, error};
  }
  // Only a regular file has an end: a FIFO or a socket could wait for ever for a writer, and a
  // device such as /dev/zero never ends at all. A folder is refused here too, at the open.
  process::OwnedFd owned(handle);
  struct stat info {};
  if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    return FileResult{-1, S_ISDIR(info.st_mode) ? EISDIR : EACCES};
  }
  const int flags = fcntl(handle, F_GETFL);
  if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  return FileResult{owned.Release(), 0};
}

FileResult ReadFileBytes(int handle, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = read(handle, buffer.data(), buffer.size());
    if (got >= 0) return FileResult{got, 0};
    if (errno != EINTR) return FileResult{-1, errno};
  }
}

int CloseFileHandle(int handle) { return process::OwnedFd(handle).Close() ? 0 : errno; }

bool FolderPartMissing(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  return stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

std::string FullFileName(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace quorvent
