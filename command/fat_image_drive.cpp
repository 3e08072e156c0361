// A FAT floppy image file or a block device (a USB floppy drive) as a drive, read without
// mounting: only the boot sector, the first FAT and the root directory are read, with pread at
// checked offsets, so neither a damaged image nor a large device is ever read whole.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "command/drive.h"
#include "command/fat_volume.h"

namespace command {
namespace {

/// Whether `err` means there is no diskette to read rather than a diskette that cannot be read.
bool MeansNotReady(int err) {
  return err == ENOENT || err == ENOMEDIUM || err == ENXIO || err == ENODEV || err == ENOTDIR;
}

[[noreturn]] void FailWith(int err, const std::string& path, const std::string& doing) {
  throw DriveError(MeansNotReady(err) ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure,
                   path + ": " + doing + ": " + std::strerror(err));
}

/// A descriptor closed on every way out, a throwing constructor of its owner included.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
};

/// An open image file or block device; closed when the read of the root is over.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : path_(path) {
    // No O_NONBLOCK: without it a removable drive's open reports a missing diskette (ENOMEDIUM).
    fd_.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_.fd < 0) FailWith(errno, path_, "cannot open");
    struct stat info {};
    if (fstat(fd_.fd, &info) != 0) FailWith(errno, path_, "cannot look at it");
    if (S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
      // A drive without a diskette may open and then report no size at all.
      if (ioctl(fd_.fd, BLKGETSIZE64, &size_) != 0) FailWith(errno, path_, "cannot get its size");
      if (size_ == 0) FailWith(ENOMEDIUM, path_, "cannot read");
    } else {
      FailWith(ENODEV, path_, "is no image file or block device");
    }
  }
  std::uint64_t Size() const override { return size_; }

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) {
      throw DriveError(DriveFailure::kGeneralFailure, path_ + ": read past the end");
    }
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          pread(fd_.fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailWith(errno, path_, "cannot read");
      // The file shrank since its size was taken: what it promised is not there.
      if (n == 0) throw DriveError(DriveFailure::kGeneralFailure, path_ + ": ends early");
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  std::string path_;
  OwnedFd fd_;
  std::uint64_t size_ = 0;
};

class FatImageDrive : public Drive {
 public:
  explicit FatImageDrive(std::string path) : path_(std::move(path)) {}

  RootDirectory ReadRoot() override {
    // Opened afresh on every read, so a Retry sees a diskette put in meanwhile.
    FileSource source(path_);
    return ReadFatRoot(source);
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Drive> MakeFatImageDrive(const std::string& path) {
  return std::make_unique<FatImageDrive>(path);
}

}  // namespace command
