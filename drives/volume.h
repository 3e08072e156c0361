#pragma once
// The model of a diskette volume that every reader gives: what the boot sector says, every entry
// of the root and of its subdirectories with what the directory entry stores, the free space,
// and the entries deleted but still on the disk. DIR formats the root of this model; the
// catalogue records all of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drives {

/// The layout of a FAT12 or FAT16 volume, from its boot sector (or, on a diskette of DOS 1.x,
/// from its media byte), with every figure checked.
struct FatGeometry {
  std::uint32_t bytes_per_sector = 0;  ///< a power of two, 128 to 4096
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t first_fat_sector = 0;  ///< the reserved sectors
  std::uint32_t fats = 0;
  std::uint32_t sectors_per_fat = 0;
  std::uint32_t root_sector = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t data_sector = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t clusters = 0;           ///< cluster numbers run from 2 to clusters + 1
  bool fat16 = false;                   ///< 4085 clusters or more
  std::uint8_t media = 0;               ///< the media byte (F0, F8 to FF)
  std::uint32_t sectors_per_track = 0;  ///< as the boot sector says; 0 when it says nothing
  std::uint32_t heads = 0;              ///< as the boot sector says; 0 when it says nothing
  bool from_media_byte = false;         ///< no parameter block: the layout DOS gives the media byte

  std::uint64_t cluster_bytes() const {
    return static_cast<std::uint64_t>(bytes_per_sector) * sectors_per_cluster;
  }
  /// The bytes of the whole volume: what a sector hash covers.
  std::uint64_t volume_bytes() const {
    return static_cast<std::uint64_t>(bytes_per_sector) * total_sectors;
  }
};

/// One directory entry of a volume (a file or a subdirectory), as the entry stores it.
struct VolumeEntry {
  std::array<std::uint8_t, 11> stored_name{};  ///< the name field's 11 bytes as on the disk
  std::string name;                            ///< as DIR shows it: DirEntry::name
  std::string extension;                       ///< as DIR shows it: DirEntry::extension
  /// The long name later systems gave it (UTF-8), when its slots are whole; else empty.
  std::string long_name;
  /// Windows NT's case flags (byte 0x0C): 0x08, the name is shown in lower case; 0x10, the
  /// extension. An 8.3 name written in lower case gets no long name, only these.
  std::uint8_t case_flags = 0;
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t first_cluster = 0;  ///< 0 for an empty file and for every folder-drive entry
  /// Where it stands on the disk: "\NAME.EXT" in the root, "\GAMES\NAME.EXT" below; for a
  /// deleted entry its name's first byte shows as '?'.
  std::string path;
  /// The folder it stands in: "\" for the root, else the folder's path ("\GAMES").
  std::string directory;
  /// For a folder drive, the Linux file it stands for; empty on an image or a device.
  std::string linux_path;
};

/// What a reader gives of one volume.
struct Volume {
  /// The label in the boot sector's extended parameters (11 raw bytes), when it has them.
  std::optional<std::string> boot_label;
  /// The label entry of the root directory (11 raw bytes): the one DIR shows.
  std::optional<std::string> root_label;
  /// The volume serial number of the extended parameters, when there are any.
  std::optional<std::uint32_t> serial;
  std::string oem_name;  ///< the boot sector's 8 bytes at 3; empty when it has none
  FatGeometry geometry;  ///< all zero for a folder drive
  std::uint64_t free_bytes = 0;
  /// The root's entries in on-disk order, then each subdirectory's (when they were read), each
  /// after the entries of the folder that holds it. The label, long-name slots, "." and ".."
  /// are never here; hidden and system entries are.
  std::vector<VolumeEntry> entries;
  /// Entries marked deleted, in the same order, of every directory read (none on a folder).
  std::vector<VolumeEntry> deleted;
  /// What could not be read below the root (a subdirectory whose clusters make no sense), in
  /// plain words; the rest of the volume is still read.
  std::vector<std::string> problems;
};

/// How much of a volume a read takes in.
struct ReadOptions {
  /// Also the entries of every subdirectory and the deleted entries; DIR needs only the root.
  bool subdirectories = false;
};

}  // namespace drives
