#include "drives/drive_table.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "drives/drive_value.h"
#include "process/owned_fd.h"

namespace drives {
namespace {

std::optional<std::string> Setting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || *value == '\0') return std::nullopt;
  return std::string(value);
}

/// Drive A: or B:, looked up afresh at every read.
class LetterDrive : public Drive {
 public:
  LetterDrive(char letter, std::optional<std::string> path)
      : letter_(letter), path_(std::move(path)) {}

  Volume ReadVolume(const ReadOptions& options) override {
    // A letter without a setting still gets a drive object, so it fails here, at the read, and not
    // in DriveFor.
    if (!path_) {
      throw DriveError(DriveFailure::kNotReady,
                       std::string("QUORVENT_DRIVE_") + letter_ + " is not set");
    }
    return ReadDriveValue(*path_, options);
  }

 private:
  char letter_;
  std::optional<std::string> path_;
};

/// 0 when `fd` is a regular file or a character device (/dev/null), made blocking again; else
/// the errno that refuses it. A FIFO, a socket or a folder is no file to redirect to.
int OnlyFileOrCharacterDevice(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) return ENXIO;
  // F_SETFL replaces the status flags as a set, so the current ones are fetched first; clearing
  // O_NONBLOCK alone keeps O_APPEND, for instance.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

}  // namespace

Volume ReadDriveValue(const std::string& value, const ReadOptions& options) {
  const DriveValue parsed = ParseDriveValue(value);
  if (LookAtValue(value, parsed) == ValueTarget::kFolder) {
    return MakeFolderDrive(parsed.path)->ReadVolume(options);
  }
  return MakeImageDrive(value)->ReadVolume(options);
}

DriveTable::DriveTable(std::optional<std::string> drive_a, std::optional<std::string> drive_b,
                       std::string current_directory)
    : drive_a_(drive_a && !drive_a->empty() ? drive_a : std::nullopt),
      drive_b_(drive_b && !drive_b->empty() ? drive_b : std::nullopt),
      current_directory_(std::move(current_directory)) {}

DriveTable DriveTable::FromEnvironment() {
  return DriveTable(Setting("QUORVENT_DRIVE_A"), Setting("QUORVENT_DRIVE_B"), ".");
}

std::unique_ptr<Drive> DriveTable::DriveFor(char letter) const {
  if (letter == 'A') return std::make_unique<LetterDrive>('A', drive_a_);
  if (letter == 'B') return std::make_unique<LetterDrive>('B', drive_b_);
  return MakeFolderDrive(current_directory_);
}

std::optional<std::string> DriveTable::ValueOf(char letter) const {
  if (letter == 'C') return current_directory_;
  const std::optional<std::string>& value = letter == 'A' ? drive_a_ : drive_b_;
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> DriveTable::FolderFor(char letter) const {
  if (letter == 'C') return current_directory_;
  const std::optional<std::string>& path = letter == 'A' ? drive_a_ : drive_b_;
  struct stat info {};
  if (letter != 'A' && letter != 'B') return std::nullopt;
  // An image or a device fails the S_ISDIR test, so OpenFile answers ENODEV for it.
  if (!path || stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return path;
}

int DriveTable::OpenFile(std::string_view typed, int flags) const {
  std::optional<DosPath> path = ParseDosPath(typed);
  if (!path || path->parts.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::optional<std::string> folder = Exists(path->drive) ? FolderFor(path->drive) : std::nullopt;
  if (!folder) {
    errno = ENODEV;
    return -1;
  }
  std::string relative;
  for (const std::string& part : path->parts) relative += (relative.empty() ? "" : "/") + part;
  const process::OwnedFd root(open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return -1;
  open_how how{};
  // Not blocking: a FIFO opened for writing would wait for a reader for ever. A FIFO that opens
  // at once is refused below all the same.
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // A file written (SORT >TEMP) is never written through a symbolic link: the link's target,
  // whatever it is, stays as it was, and the write is refused (ELOOP).
  if ((flags & O_ACCMODE) != O_RDONLY) how.resolve |= RESOLVE_NO_SYMLINKS;
  process::OwnedFd fd(
      static_cast<int>(syscall(SYS_openat2, root.get(), relative.c_str(), &how, sizeof how)));
  int err = errno;
  if (fd.valid()) {
    err = OnlyFileOrCharacterDevice(fd.get());
    if (err != 0) fd.Reset();
  }
  errno = err;
  return fd.Release();
}

}  // namespace drives
