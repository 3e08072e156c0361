#pragma once
// What a drive letter of the command interpreter stands for: a Linux directory, a floppy image
// file (raw, or in a format of the imaging tools), or a block device holding a FAT floppy. DIR
// reads a drive's root only through this interface, so every kind of drive gives the same listing.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

class DriveError : public std::runtime_error {
 public:
  explicit DriveError(DriveFailure failure, const std::string& what)
      : std::runtime_error(what), failure_(failure) {}
  DriveFailure failure() const { return failure_; }

 private:
  DriveFailure failure_;
};

/// A drive whose root directory can be read. Reading may be repeated (Retry).
class Drive {
 public:
  virtual ~Drive() = default;
  /// Reads the root directory afresh; throws DriveError when it cannot.
  virtual RootDirectory ReadRoot() = 0;
};

/// The drive for a Linux directory.
std::unique_ptr<Drive> MakeFolderDrive(const std::string& path);
/// The drive for a floppy image file or a block device, read without mounting: a raw FAT12/FAT16
/// image or device directly, an image in another format or a floppy device through libdsk.
std::unique_ptr<Drive> MakeImageDrive(const std::string& path);

}  // namespace drives
