// A floppy image file or a block device as a drive, read without mounting. A raw FAT image, a
// partition of a whole disk's image, or a device (a USB floppy drive) is read directly: only the
// boot sector, the FATs and the directories, with pread at checked offsets, so neither a damaged
// image nor a large device is ever read whole. An image in another format, and a Linux floppy
// device, go through libdsk. Whatever cannot be read says why, naming the drive value.

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drives/decoded_volume.h"
#include "drives/disk.h"
#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "drives/drive_value.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"
#include "drives/volume.h"
#include "process/owned_fd.h"

namespace drives {
namespace {

[[noreturn]] void FailWith(int err, bool device) { ThrowFor(err, device); }

[[noreturn]] void Damaged(const std::string& why) {
  throw DriveError(DriveFailure::kGeneralFailure, why);
}

/// An open image file or block device; closed when the read of the root is over.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) {
    // No O_NONBLOCK: without it a removable drive's open reports a missing diskette (ENOMEDIUM).
    fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) {
      int err = errno;
      struct stat info {};
      FailWith(err, stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode));
    }
    struct stat info {};
    if (fstat(fd_.get(), &info) != 0) FailWith(errno, false);
    device_ = S_ISBLK(info.st_mode);
    if (S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    } else if (device_) {
      // A drive without a diskette may open and then report no size at all.
      if (ioctl(fd_.get(), BLKGETSIZE64, &size_) != 0) FailWith(errno, true);
      if (size_ == 0) FailWith(ENOMEDIUM, true);
    } else {
      throw DriveError(DriveFailure::kNotReady, "is no image file or block device");
    }
  }
  std::uint64_t Size() const override { return size_; }
  bool device() const { return device_; }
  int fd() const { return fd_.get(); }

  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) Damaged("read past the end");
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailWith(errno, device_);
      // The file shrank since its size was taken: what it promised is not there.
      if (n == 0) Damaged("ends early");
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  // Closed on every way out, a throwing constructor included.
  process::OwnedFd fd_;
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

/// Hands the Linux file behind a folder drive's `entry` to `sink`, no more than its listed size.
void ReadLinuxFile(const VolumeEntry& entry,
                   const std::function<void(std::span<const std::uint8_t>)>& sink) {
  const process::OwnedFd file(
      open(entry.linux_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!file.valid()) FailWith(errno, false);
  std::vector<std::uint8_t> buffer(1 << 16);
  for (std::uint64_t left = entry.size; left > 0;) {
    ssize_t n = read(file.get(), buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWith(errno, false);
    if (n == 0) Damaged(entry.path + ": ends early");
    sink(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(n)));
    left -= static_cast<std::uint64_t>(n);
  }
}

/// The part of a volume that one partition holds.
class OffsetSource : public ByteSource {
 public:
  OffsetSource(ByteSource& base, std::uint64_t offset, std::uint64_t size)
      : base_(base), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) Damaged("read past the end");
    base_.Read(offset_ + offset, out);
  }

 private:
  ByteSource& base_;  // outlives the source
  std::uint64_t offset_;
  std::uint64_t size_;
};

/// One entry of a master boot record's partition table.
struct Partition {
  std::uint8_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

/// Partition `n` (1 to 4) of the table in `first` (a master boot record).
Partition PartitionEntry(std::span<const std::uint8_t> first, int n) {
  const std::size_t at = 0x1BE + static_cast<std::size_t>(n - 1) * 16;
  auto u32 = [&](std::size_t i) {
    return static_cast<std::uint64_t>(first[i] | first[i + 1] << 8 | first[i + 2] << 16 |
                                      static_cast<std::uint32_t>(first[i + 3]) << 24);
  };
  return {first[at + 4], u32(at + 8) * 512, u32(at + 12) * 512};
}

/// The numbers of the partitions in the table in `first` that hold a FAT12/FAT16 volume.
std::vector<int> FatPartitions(ByteSource& source, std::span<const std::uint8_t> first) {
  std::vector<int> found;
  for (int n = 1; n <= 4; ++n) {
    const Partition p = PartitionEntry(first, n);
    if (p.type == 0 || p.size < kFirstSectorBytes || p.offset > source.Size() ||
        p.size > source.Size() - p.offset) {
      continue;
    }
    std::vector<std::uint8_t> boot(kFirstSectorBytes);
    source.Read(p.offset, boot);
    if (ClassifyBootSector(boot) == BootSectorKind::kFat) found.push_back(n);
  }
  return found;
}

/// Partition `n` of the whole disk's image in `file`.
OffsetSource PartitionOf(ByteSource& file, int n) {
  std::vector<std::uint8_t> first(std::min<std::uint64_t>(file.Size(), kFirstSectorBytes));
  file.Read(0, first);
  if (ClassifyBootSector(first) != BootSectorKind::kPartitionTable) {
    Damaged("has no partition table");
  }
  const Partition p = PartitionEntry(first, n);
  if (p.type == 0 || p.size == 0) Damaged("has no partition " + std::to_string(n));
  if (p.offset > file.Size() || p.size > file.Size() - p.offset) {
    Damaged("partition " + std::to_string(n) + " ends beyond the end of the image");
  }
  return OffsetSource(file, p.offset, p.size);
}

/// Why a whole disk's image is no diskette, with the drive values that name its FAT partitions.
std::string PartitionedReason(ByteSource& source, std::span<const std::uint8_t> first,
                              const std::string& path) {
  const std::vector<int> fat = FatPartitions(source, first);
  if (fat.empty()) return "has a partition table and no FAT12/FAT16 partition";
  std::string names;
  for (std::size_t i = 0; i < fat.size(); ++i) {
    if (i > 0) names += i + 1 == fat.size() ? " or " : ", ";
    names += path + "@" + std::to_string(fat[i]);
  }
  return "has a partition table; name its FAT partition: " + names;
}

/// What a read of a whole disk keeps besides the volume: its sectors, in logical order, in
/// `bytes`, or (`borrowed`, when `in_place` allows it) where the source holds them.
struct Sectors {
  bool in_place = false;
  std::vector<std::uint8_t> bytes;
  std::span<const std::uint8_t> borrowed;
  std::uint64_t missing = 0;
  std::string format;

  Disk TakeDisk(Volume volume) {
    Disk disk(std::move(volume), std::move(bytes), missing, format);
    if (!borrowed.empty()) disk.sectors = borrowed;
    return disk;
  }
};

/// The volume in `volume` as libdsk decoded it; with `sectors`, its sectors are taken there.
Volume FromDecoded(DecodedVolume& volume, const ReadOptions& options, Sectors* sectors) {
  Volume read = ReadFatVolume(volume, options);
  if (sectors) {
    sectors->missing = volume.missing_sectors();
    sectors->bytes = volume.TakeBytes();
    sectors->format = volume.driver();
  }
  return read;
}

/// Reads the volume of an image or device whose bytes `file` gives, as the drive value `parsed`
/// says (a named format, a partition, or found from the content). `decode` decodes the bytes
/// through libdsk as the type it is given. With `sectors`, the volume's sectors are kept there.
Volume ReadImage(ByteSource& file, bool device, const DriveValue& parsed,
                 const std::function<DecodedVolume(const std::string&)>& decode,
                 const ReadOptions& options, Sectors* sectors) {
  auto from_libdsk = [&](const std::string& type) {
    DecodedVolume volume = decode(type);
    return FromDecoded(volume, options, sectors);
  };
  auto from_bytes = [&](ByteSource& source, const std::optional<FatGeometry>& geometry) {
    Volume read =
        geometry ? ReadFatVolume(source, *geometry, options) : ReadFatVolume(source, options);
    if (sectors) {
      // A whole disk is held in memory: a hard disk's FAT16 partition is no diskette to hold.
      if (read.geometry.volume_bytes() > kLargestLibdskImage) {
        Damaged("too large for a diskette (" + std::to_string(read.geometry.volume_bytes() >> 20) +
                " MB)");
      }
      std::span<const std::uint8_t> held = source.View(0, read.geometry.volume_bytes());
      if (held.empty()) {
        sectors->bytes.resize(read.geometry.volume_bytes());
        source.Read(0, sectors->bytes);
      } else if (sectors->in_place) {
        sectors->borrowed = held;
      } else {
        sectors->bytes.assign(held.begin(), held.end());
      }
      sectors->format = "raw";
    }
    return read;
  };
  if (!parsed.type.empty()) return from_libdsk(parsed.type);
  std::optional<OffsetSource> partition;
  if (parsed.partition > 0) partition.emplace(PartitionOf(file, parsed.partition));
  ByteSource& source = partition ? static_cast<ByteSource&>(*partition) : file;
  if (source.Size() == 0) Damaged(partition ? "the partition is empty" : "is an empty file");
  std::vector<std::uint8_t> first(std::min<std::uint64_t>(source.Size(), kFirstSectorBytes));
  source.Read(0, first);
  BootSectorKind kind = ClassifyBootSector(first);
  if (kind == BootSectorKind::kFat) return from_bytes(source, std::nullopt);
  if (kind == BootSectorKind::kPartitionTable && device) {
    Damaged("has a partition table; name the partition, e.g. " + FirstPartition(parsed.path));
  }
  if (kind == BootSectorKind::kPartitionTable && !partition) {
    Damaged(PartitionedReason(file, first, parsed.path));
  }
  if (kind != BootSectorKind::kUnknown) Damaged(WhyNoDiskette(kind));
  // No parameter block: a DOS 1.x diskette, told by its media byte, or an image in another
  // format.
  if (source.Size() >= 512 + 3) {
    std::uint8_t fat_start[3];
    source.Read(512, fat_start);
    if (auto g = GeometryFromMediaByte(fat_start, source.Size())) return from_bytes(source, g);
  }
  if (device || partition) Damaged(WhyNoDiskette(kind));
  return from_libdsk("");
}

/// The reason of `error` for the drive value `value`, naming it.
[[noreturn]] void Rethrow(const DriveError& error, const std::string& value,
                          const DriveValue& parsed) {
  std::string why = error.what();
  if (error.kind() == DiskKind::kUndetected) {
    why += "; name its format as TYPE:PATH, e.g. jv3:" + parsed.path;
  }
  throw DriveError(error.failure(), value + ": " + why, error.kind());
}

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(std::string value)
      : value_(std::move(value)), spec_(ParseDriveValue(value_)) {}

  Volume ReadVolume(const ReadOptions& options) override {
    try {
      return ReadAfresh(options, nullptr);
    } catch (const DriveError& error) {
      Rethrow(error, value_, spec_);
    }
  }

  /// The volume and all its sectors, for ReadDisk().
  Volume ReadWhole(Sectors& sectors) {
    try {
      return ReadAfresh({true}, &sectors);
    } catch (const DriveError& error) {
      Rethrow(error, value_, spec_);
    }
  }

 private:
  /// Opened afresh on every read, so a Retry sees a diskette put in meanwhile.
  Volume ReadAfresh(const ReadOptions& options, Sectors* sectors) {
    if (IsFloppyDevice(spec_.path)) {
      DecodedVolume volume = DecodeFloppyThroughLibdsk(spec_.path, {sectors != nullptr, options});
      return FromDecoded(volume, options, sectors);
    }
    FileSource file(spec_.path);
    return ReadImage(
        file, file.device(), spec_,
        [&](const std::string& type) {
          return DecodeImageThroughLibdsk(file.fd(), file.Size(), type);
        },
        options, sectors);
  }

  std::string value_;
  DriveValue spec_;
};

}  // namespace

std::unique_ptr<Drive> MakeImageDrive(const std::string& value) {
  return std::make_unique<ImageDrive>(value);
}

Disk ReadDisk(const std::string& value) {
  const DriveValue parsed = ParseDriveValue(value);
  // What names neither a folder nor an image is refused as a drive letter refuses it.
  if (LookAtValue(value, parsed) == ValueTarget::kFolder) {
    return Disk(MakeFolderDrive(parsed.path)->ReadVolume({true}), {}, 0, "folder");
  }
  ImageDrive drive(value);
  Sectors sectors;
  Volume volume = drive.ReadWhole(sectors);
  return sectors.TakeDisk(std::move(volume));
}

namespace {

Disk ReadFromMemory(std::span<const std::uint8_t> image, const std::string& name,
                    const std::string& type, bool in_place) {
  const DriveValue parsed{name, type, 0};
  MemorySource source(image);
  Sectors sectors;
  sectors.in_place = in_place;
  try {
    Volume volume = ReadImage(
        source, false, parsed,
        [&](const std::string& as) { return DecodeImageThroughLibdsk(image, as); }, {true},
        &sectors);
    return sectors.TakeDisk(std::move(volume));
  } catch (const DriveError& error) {
    Rethrow(error, name, parsed);
  }
}

}  // namespace

Disk::Disk(Volume volume, std::vector<std::uint8_t> held, std::uint64_t missing_sectors,
           std::string format)
    : volume(std::move(volume)),
      missing_sectors(missing_sectors),
      format(std::move(format)),
      held(std::move(held)) {
  sectors = this->held;
}

Disk::Disk(const Disk& other)
    : volume(other.volume),
      sectors(other.sectors),
      missing_sectors(other.missing_sectors),
      format(other.format),
      held(other.held) {
  if (other.sectors.data() == other.held.data()) sectors = held;
}

Disk& Disk::operator=(const Disk& other) {
  if (this != &other) *this = Disk(other);
  return *this;
}

Disk ReadDiskFromMemory(std::span<const std::uint8_t> image, const std::string& name,
                        const std::string& type) {
  return ReadFromMemory(image, name, type, false);
}

Disk ReadDiskInPlace(std::span<const std::uint8_t> image, const std::string& name,
                     const std::string& type) {
  return ReadFromMemory(image, name, type, true);
}

void EndDiskReading() { EndMemoryImageReader(); }

void ReadFile(const Disk& disk, const VolumeEntry& entry,
              const std::function<void(std::span<const std::uint8_t>)>& sink) {
  if (!entry.linux_path.empty()) return ReadLinuxFile(entry, sink);
  MemorySource source(disk.sectors);
  ReadFileContents(source, disk.volume.geometry, entry, sink);
}

}  // namespace drives
