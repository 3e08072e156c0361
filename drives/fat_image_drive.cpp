// A floppy image file or a block device as a drive, read without mounting. A raw FAT image or a
// device (a USB floppy drive) is read directly: only the boot sector, the first FAT and the root
// directory, with pread at checked offsets, so neither a damaged image nor a large device is ever
// read whole. An image in another format, and a Linux floppy device, go through libdsk. Whatever
// cannot be read says why, naming the path.

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"

namespace drives {
namespace {

/// Whether `err` means there is no diskette to read rather than a diskette that cannot be read.
/// A diskette the user may not read is, to DOS, one that is not there.
bool MeansNotReady(int err) {
  return err == ENOENT || err == ENOMEDIUM || err == ENXIO || err == ENODEV || err == ENOTDIR ||
         err == EACCES || err == EPERM;
}

/// The reason for `err`, in the words a user acts on.
std::string ReasonFor(int err, bool device) {
  if (err == EACCES || err == EPERM) {
    return device ? "permission denied (add yourself to the group that owns it)"
                  : "permission denied";
  }
  if (err == ENOMEDIUM) return "no diskette in the drive";
  return std::strerror(err);
}

[[noreturn]] void FailWith(int err, bool device) {
  throw DriveError(MeansNotReady(err) ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure,
                   ReasonFor(err, device));
}

[[noreturn]] void Damaged(const std::string& why) {
  throw DriveError(DriveFailure::kGeneralFailure, why);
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
  explicit FileSource(const std::string& path) {
    // No O_NONBLOCK: without it a removable drive's open reports a missing diskette (ENOMEDIUM).
    fd_.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_.fd < 0) {
      int err = errno;
      struct stat info {};
      FailWith(err, stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
    }
    struct stat info {};
    if (fstat(fd_.fd, &info) != 0) FailWith(errno, false);
    device_ = S_ISBLK(info.st_mode);
    if (S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    } else if (device_) {
      // A drive without a diskette may open and then report no size at all.
      if (ioctl(fd_.fd, BLKGETSIZE64, &size_) != 0) FailWith(errno, true);
      if (size_ == 0) FailWith(ENOMEDIUM, true);
    } else {
      throw DriveError(DriveFailure::kNotReady, "is no image file or block device");
    }
  }
  std::uint64_t Size() const override { return size_; }
  bool device() const { return device_; }
  int fd() const { return fd_.fd; }

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) Damaged("read past the end");
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          pread(fd_.fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailWith(errno, device_);
      // The file shrank since its size was taken: what it promised is not there.
      if (n == 0) Damaged("ends early");
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  OwnedFd fd_;
  std::uint64_t size_ = 0;
  bool device_ = false;
};

/// The first partition's device for a whole-disk device: /dev/sdb1, /dev/mmcblk0p1.
std::string FirstPartition(const std::string& device) {
  bool ends_in_digit = !device.empty() && device.back() >= '0' && device.back() <= '9';
  return device + (ends_in_digit ? "p1" : "1");
}

/// Whether `path` is a Linux floppy device, which libdsk's floppy driver reads in every format the
/// controller can, not just the standard ones.
bool IsFloppyDevice(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
         major(info.st_rdev) == FLOPPY_MAJOR;
}

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(std::string path) : path_(std::move(path)) {}

  RootDirectory ReadRoot() override {
    try {
      return ReadAfresh();
    } catch (const DriveError& error) {
      throw DriveError(error.failure(), path_ + ": " + error.what());
    }
  }

 private:
  /// Opened afresh on every read, so a Retry sees a diskette put in meanwhile.
  RootDirectory ReadAfresh() {
    if (IsFloppyDevice(path_)) return ReadFloppyThroughLibdsk(path_);
    FileSource source(path_);
    if (source.Size() == 0) Damaged("is an empty file");
    std::vector<std::uint8_t> first(std::min<std::uint64_t>(source.Size(), kFirstSectorBytes));
    source.Read(0, first);
    BootSectorKind kind = ClassifyBootSector(first);
    if (kind == BootSectorKind::kFat) return ReadFatRoot(source);
    if (kind == BootSectorKind::kPartitionTable && source.device()) {
      Damaged("has a partition table; name the partition, e.g. " + FirstPartition(path_));
    }
    if (kind != BootSectorKind::kUnknown || source.device()) Damaged(WhyNoDiskette(kind));
    return ReadImageThroughLibdsk(source.fd(), source.Size());
  }

  std::string path_;
};

}  // namespace

std::unique_ptr<Drive> MakeImageDrive(const std::string& path) {
  return std::make_unique<ImageDrive>(path);
}

}  // namespace drives
