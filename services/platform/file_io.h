#pragma once
// The system calls behind the program's input files and its redirected standard output. They
// say what the system said (a handle, a count, an errno); the files service turns that into
// error numbers in one place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvent {

/// The step of file handling that the system refused, for FileErrorNumber.
enum class FileStep { kOpen, kRead, kClose };

/// The one mapping from what the system said about a file to an error number. `folder_missing`
/// tells a missing file (53) from a missing folder (76) when an open says ENOENT.
int FileErrorNumber(FileStep step, int error, bool folder_missing = false);

/// A handle or a byte count on success (error 0), or the errno of the failure.
struct FileResult {
  long value = -1;
  int error = 0;
};

/// Opens `path` for reading only. A file that another program holds under a lease is refused
/// at once (EWOULDBLOCK) rather than waited for; anything but a regular file (a FIFO, a socket, a
/// device such as /dev/zero, a folder) is refused at once as access refused (EACCES, EISDIR),
/// since reading it could wait or go on for ever.
FileResult OpenFileForReading(const std::string& path);
/// Reads up to `buffer.size()` bytes; 0 at the end of the file.
FileResult ReadFileBytes(int handle, std::span<std::uint8_t> buffer);
/// Closes the handle; the errno of a failing close, or 0.
int CloseFileHandle(int handle);

/// Writes all of `bytes` to standard output, as far as it takes them: console output that goes
/// to a file or a pipe has nowhere to report a failure to.
void WriteStandardOutput(std::string_view bytes);

/// Whether the folder part of `path` (everything before its last '/') is missing or not a
/// folder. A name without a folder part is in the current folder, which exists.
bool FolderPartMissing(const std::string& path);
/// `path` resolved against the current folder; `path` itself when that cannot be known.
std::string FullFileName(const std::string& path);

}  // namespace quorvent
