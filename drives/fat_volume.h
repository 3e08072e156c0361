#pragma once
// The root directory of a FAT12 or FAT16 diskette, read from its raw bytes. The bytes come from an
// image file, a block device or memory; all of them are untrusted, so every field is checked for
// sense before it is used, every read is bounded by the volume's size, and nothing is allocated
// beyond what the diskette's own structures need (a FAT of at most 64 Ki entries, a root of at
// most 64 Ki entries read a sector at a time).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drives/drive.h"

namespace drives {

/// Where a volume's bytes come from. Read() either fills all of `out` or throws DriveError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// The volume's size in bytes, as the file or the device reports it.
  virtual std::uint64_t Size() const = 0;
  /// Fills `out` from `offset`; the caller keeps offset + out.size() within Size().
  virtual void Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

/// A volume held in memory: the fuzz target's input, a test's hand-made image.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;  // owned by the caller, outlives the source
};

/// The layout of a FAT12 or FAT16 volume, from its boot sector, with every figure checked.
struct FatGeometry {
  std::uint32_t bytes_per_sector = 0;  ///< a power of two, 128 to 4096
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t first_fat_sector = 0;  ///< the reserved sectors
  std::uint32_t sectors_per_fat = 0;
  std::uint32_t root_sector = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t data_sector = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t clusters = 0;  ///< cluster numbers run from 2 to clusters + 1
  bool fat16 = false;          ///< 4085 clusters or more

  std::uint64_t cluster_bytes() const {
    return static_cast<std::uint64_t>(bytes_per_sector) * sectors_per_cluster;
  }
};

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

/// Reads the root directory of the volume in `source`: its label, its entries in on-disk order
/// and the free space its first FAT records. Throws DriveError when the volume cannot be read or
/// makes no sense.
RootDirectory ReadFatRoot(ByteSource& source);

}  // namespace drives
