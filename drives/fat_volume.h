#pragma once
// The volume of a FAT12 or FAT16 diskette, read from its raw bytes. The bytes come from an image
// file, a block device or memory; all of them are untrusted, so every field is checked for sense
// before it is used, every read is bounded by the volume's size, and nothing is allocated beyond
// what the diskette's own structures need (a FAT of at most 64 Ki entries, directories read a
// sector or a cluster at a time, each cluster taken at most once).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "drives/volume.h"

namespace drives {

/// Where a volume's bytes come from. Read() either fills all of `out` or throws DriveError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The volume's size in bytes, as the file or the device reports it.
  virtual std::uint64_t Size() const = 0;
  /// Fills `out` from `offset`; the caller keeps offset + out.size() within Size().
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  /// The `size` bytes from `offset`, to be read where they are, when the source holds them in
  /// memory; empty when it does not, and they are read with Read().
  virtual std::span<const std::uint8_t> View(std::uint64_t /*offset*/, std::uint64_t /*size*/) {
    return {};
  }
};

/// A volume held in memory: the fuzz target's input, a test's hand-made image.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
  std::span<const std::uint8_t> View(std::uint64_t offset, std::uint64_t size) override;

 private:
  std::span<const std::uint8_t> bytes_;  // owned by the caller, outlives the source
};

/// The reasons that name what a disk holds instead of a DOS volume.
inline constexpr char kDamagedBootSector[] =
    "the boot sector is damaged: no FAT file system parameters";
inline constexpr char kCpmDiskette[] = "a CP/M diskette, not a DOS one";
inline constexpr char kNotDetected[] = "not a disk image libdsk detects";

/// The smallest number of bytes a boot sector is read from: the parameters end at 0x24, and no
/// sector is smaller than 128 bytes.
inline constexpr std::size_t kBootSectorBytes = 128;

/// The layout that `boot` (the volume's first bytes, at least kBootSectorBytes of them) gives a
/// volume of `volume_bytes`. Throws DriveError (general failure) when a field makes no sense, the
/// volume is no FAT12 or FAT16 one, or it is shorter than its boot sector says.
FatGeometry ParseBootSector(std::span<const std::uint8_t> boot, std::uint64_t volume_bytes);

/// What the first sector of a volume holds, as far as telling a diskette from the rest goes.
enum class BootSectorKind {
  kFat,             ///< a FAT boot sector (FAT12/FAT16, or one too damaged to say which)
  kFat32,           ///< a FAT32 boot sector: a USB stick or a hard disk partition
  kExfat,           ///< an exFAT boot sector
  kNtfs,            ///< an NTFS boot sector
  kPartitionTable,  ///< a master boot record: a whole disk, not a volume
  kUnknown,         ///< none of these: another system's disk, or an image in another format
};

/// How much of a volume's start ClassifyBootSector looks at: a boot sector or a master boot
/// record, with its signature at the end.
inline constexpr std::size_t kFirstSectorBytes = 512;

/// What `first` (a volume's first bytes, up to kFirstSectorBytes of them) holds. Looks only at the
/// fields that tell the kinds apart; ParseBootSector checks a FAT boot sector in full.
BootSectorKind ClassifyBootSector(std::span<const std::uint8_t> first);

/// Why a volume whose first sector is of `kind` holds no diskette file system to list, in plain
/// words ("FAT32 is not a diskette file system"); empty for kFat.
std::string WhyNoDiskette(BootSectorKind kind);

/// The number of free clusters in `fat` (the first FAT, at least as long as the entries of
/// clusters 2 to clusters + 1 need).
std::uint32_t CountFreeClusters(std::span<const std::uint8_t> fat, const FatGeometry& geometry);

/// The layout DOS gives a volume whose boot sector holds no parameter block (a DOS 1.x diskette,
/// or one whose boot sector was overwritten), told by the media byte that starts the first FAT
/// (`fat_start`, the volume's bytes from 512 on, at least 3 of them): FE 160K, FC 180K, FF 320K,
/// FD 360K, and F9 or F0 when the volume's size tells the format (720K, 1.2M, 1.44M, 2.88M).
/// Nothing when the bytes name no such format or `volume_bytes` is too short for it.
std::optional<FatGeometry> GeometryFromMediaByte(std::span<const std::uint8_t> fat_start,
                                                 std::uint64_t volume_bytes);

/// The layout of the volume in `source`: from its boot sector, or from its media byte when the
/// boot sector holds no parameters. Throws DriveError (general failure) when neither gives one;
/// a boot sector of another kind (FAT32, NTFS, a partition table) is named in the reason.
FatGeometry ReadLayout(ByteSource& source);

/// Reads the volume in `source` laid out as `geometry`: its labels, serial and OEM name, the
/// entries of its root in on-disk order (and with `options`, of every subdirectory), its deleted
/// entries and the free space its first FAT records. Throws DriveError when the boot sector, the
/// FAT or the root cannot be read or makes no sense; a damaged subdirectory is only noted.
Volume ReadFatVolume(ByteSource& source, const FatGeometry& geometry, const ReadOptions& options);
/// The same, with the layout read from the volume first.
Volume ReadFatVolume(ByteSource& source, const ReadOptions& options);

/// Reads the root directory of the volume in `source`: ReadFatVolume() as DIR needs it.
RootDirectory ReadFatRoot(ByteSource& source);

/// Hands the contents of the file `entry` of the volume in `source` (laid out as `geometry`) to
/// `sink` a run of clusters at a time (where they lie when the source holds them in memory),
/// following the file's chain in the first FAT. Throws DriveError
/// when the chain is shorter than the file's size, leaves the volume or runs in a loop.
void ReadFileContents(ByteSource& source, const FatGeometry& geometry, const VolumeEntry& entry,
                      const std::function<void(std::span<const std::uint8_t>)>& sink);

}  // namespace drives
