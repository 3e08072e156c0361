#pragma once
// What a drive letter of the command interpreter stands for: a Linux directory, a floppy image
// file (raw, or in a format of the imaging tools), or a block device holding a FAT floppy. Every
// kind of drive gives the same model of its volume (volume.h), so they all list alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "drives/volume.h"

namespace drives {

/// FAT attribute bits, as stored in a directory entry.
enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

/// One entry of a drive's root directory, as DIR needs it.
struct DirEntry {
  std::string name;       ///< 1 to 8 bytes, upper case, no padding (the 0x05 escape undone)
  std::string extension;  ///< 0 to 3 bytes, upper case, no padding
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t dos_date = 0;  ///< (year - 1980) << 9 | month << 5 | day; 0 = no date
  std::uint16_t dos_time = 0;  ///< hour << 11 | minute << 5 | second / 2; 0 = no time
};

/// A drive's root directory.
struct RootDirectory {
  std::optional<std::string> label;  ///< the volume label's 11 raw bytes, when there is one
  std::vector<DirEntry> entries;     ///< in on-disk order; volume label, long-name and deleted
                                     ///< entries are never here, hidden and system ones may be
  std::uint64_t free_bytes = 0;
};

/// Why a drive could not be read; DIR turns these into its messages, and writes the error's
/// what() under them: the reason in plain words, naming the path or the setting.
enum class DriveFailure {
  kNotReady,        ///< "Not ready reading drive X": not set, missing, no medium, no permission
  kGeneralFailure,  ///< "General failure reading drive X": unreadable or damaged contents
};

/// What a disk that cannot be read holds instead, when that can be told.
enum class DiskKind {
  kUnknown,     ///< a damaged or unknown disk, or one that could not be looked at
  kCpm,         ///< a CP/M (or AMSDOS) diskette: readable, but not a DOS one
  kUndetected,  ///< an image in no format found from its content: one that must be named
};

class DriveError : public std::runtime_error {
 public:
  explicit DriveError(DriveFailure failure, const std::string& what,
                      DiskKind kind = DiskKind::kUnknown)
      : std::runtime_error(what), failure_(failure), kind_(kind) {}
  DriveFailure failure() const { return failure_; }
  DiskKind kind() const { return kind_; }

 private:
  DriveFailure failure_;
  DiskKind kind_;
};

/// The root directory as DIR lists it: the root label, the root's entries and the free space.
RootDirectory RootOf(const Volume& volume);

/// A drive whose volume can be read. Reading may be repeated (Retry).
class Drive {
 public:
  virtual ~Drive() = default;
  /// Reads the volume afresh; throws DriveError when it cannot.
  virtual Volume ReadVolume(const ReadOptions& options) = 0;
  /// Reads the root directory afresh, for DIR; throws DriveError when it cannot.
  RootDirectory ReadRoot() { return RootOf(ReadVolume({})); }
};

/// The drive for a Linux directory.
std::unique_ptr<Drive> MakeFolderDrive(const std::string& path);
/// The drive for a floppy image file or a block device, read without mounting: a raw FAT12/FAT16
/// image, a partition of one or a device directly, an image in another format or a floppy device
/// through libdsk. `value` is a drive setting (drive_value.h) that names no folder.
std::unique_ptr<Drive> MakeImageDrive(const std::string& value);

}  // namespace drives
