#include "drives/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace drives {
namespace {

/// FAT16 numbers clusters up to 0xFFF6; more clusters than that make a FAT32 volume.
constexpr std::uint32_t kMaxFat16Clusters = 0xFFF4;
/// From this many clusters on, the FAT has 16-bit entries.
constexpr std::uint32_t kMinFat16Clusters = 4085;
constexpr std::size_t kEntryBytes = 32;

[[noreturn]] void Damaged(const std::string& why) {
  throw DriveError(DriveFailure::kGeneralFailure, "not a readable FAT12/FAT16 volume: " + why);
}

std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2))
                                                          << 16;
}

bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

/// A name or extension field as the entry holds it: the 0x05 escape undone, and control bytes
/// made visible, since a CR, LF or Ctrl-Z in a listing line would split it or end SORT's input.
std::string FieldBytes(std::span<const std::uint8_t> field, bool first_is_name_start) {
  std::string text(field.begin(), field.end());
  if (first_is_name_start && !text.empty() && text[0] == '\x05') text[0] = '\xE5';
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return text;
}

/// `field` without its trailing blanks, in upper case.
std::string Trimmed(std::string field) {
  field.erase(field.find_last_not_of(' ') + 1);
  for (char& c : field) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return field;
}

/// Adds what one 32-byte entry says to `root`; false at the end marker.
bool TakeEntry(std::span<const std::uint8_t> entry, RootDirectory& root) {
  std::uint8_t first = entry[0];
  if (first == 0x00) return false;
  std::uint8_t attributes = entry[0x0B];
  if (first == 0xE5 || attributes == 0x0F) return true;  // deleted, or a long-name slot
  std::string name = FieldBytes(entry.subspan(0, 8), true);
  std::string extension = FieldBytes(entry.subspan(8, 3), false);
  if (attributes & kVolumeLabel) {
    // The first label entry names the volume; DOS looks no further.
    if (!root.label) root.label = name + extension;
    return true;
  }
  DirEntry found;
  found.name = Trimmed(std::move(name));
  found.extension = Trimmed(std::move(extension));
  found.attributes = attributes;
  found.dos_time = U16(entry, 0x16);
  found.dos_date = U16(entry, 0x18);
  found.size = U32(entry, 0x1C);
  root.entries.push_back(std::move(found));
  return true;
}

}  // namespace

void MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) Damaged("read past the end");
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

BootSectorKind ClassifyBootSector(std::span<const std::uint8_t> first) {
  auto text_at = [&](std::size_t at, std::string_view text) {
    return first.size() >= at + text.size() &&
           std::memcmp(first.data() + at, text.data(), text.size()) == 0;
  };
  if (first.size() < kBootSectorBytes) return BootSectorKind::kUnknown;
  if (text_at(3, "EXFAT   ")) return BootSectorKind::kExfat;
  if (text_at(3, "NTFS    ")) return BootSectorKind::kNtfs;
  // The fields every FAT boot sector has, whatever else is damaged: a sector size, a power of two
  // of sectors per cluster, a reserved sector, one to four FATs and a media byte.
  std::uint32_t bytes_per_sector = U16(first, 0x0B);
  std::uint8_t media = first[0x15];
  bool fat = IsPowerOfTwo(bytes_per_sector) && bytes_per_sector >= 128 &&
             bytes_per_sector <= 4096 && IsPowerOfTwo(first[0x0D]) && U16(first, 0x0E) != 0 &&
             first[0x10] >= 1 && first[0x10] <= 4 && (media == 0xF0 || media >= 0xF8);
  if (fat) {
    bool fat32 = U16(first, 0x11) == 0 && U16(first, 0x16) == 0 && U32(first, 0x24) != 0;
    return fat32 ? BootSectorKind::kFat32 : BootSectorKind::kFat;
  }
  // A master boot record: the signature, and four entries that each are empty or say whether
  // their partition is the one to start from.
  constexpr std::size_t kPartitions = 0x1BE, kSignature = 0x1FE;
  if (first.size() < kSignature + 2 || first[kSignature] != 0x55 || first[kSignature + 1] != 0xAA) {
    return BootSectorKind::kUnknown;
  }
  bool any = false;
  for (std::size_t at = kPartitions; at < kSignature; at += 16) {
    if (first[at] != 0x00 && first[at] != 0x80) return BootSectorKind::kUnknown;
    any = any || first[at + 4] != 0;
  }
  return any ? BootSectorKind::kPartitionTable : BootSectorKind::kUnknown;
}

std::string WhyNoDiskette(BootSectorKind kind) {
  switch (kind) {
    case BootSectorKind::kFat:
      return "";
    case BootSectorKind::kFat32:
      return "FAT32 is not a diskette file system";
    case BootSectorKind::kExfat:
      return "exFAT is not a diskette file system";
    case BootSectorKind::kNtfs:
      return "NTFS is not a diskette file system";
    case BootSectorKind::kPartitionTable:
      return "has a partition table: a whole disk, not a diskette";
    case BootSectorKind::kUnknown:
      break;
  }
  return "holds no FAT12/FAT16 file system";
}

FatGeometry ParseBootSector(std::span<const std::uint8_t> boot, std::uint64_t volume_bytes) {
  if (boot.size() < kBootSectorBytes) Damaged("shorter than a boot sector");
  FatGeometry g;
  g.bytes_per_sector = U16(boot, 0x0B);
  if (!IsPowerOfTwo(g.bytes_per_sector) || g.bytes_per_sector < 128 || g.bytes_per_sector > 4096) {
    Damaged("bytes per sector " + std::to_string(g.bytes_per_sector));
  }
  g.sectors_per_cluster = boot[0x0D];
  if (!IsPowerOfTwo(g.sectors_per_cluster)) {
    Damaged("sectors per cluster " + std::to_string(g.sectors_per_cluster));
  }
  g.first_fat_sector = U16(boot, 0x0E);
  if (g.first_fat_sector == 0) Damaged("no reserved sector");
  std::uint32_t fats = boot[0x10];
  if (fats < 1 || fats > 4) Damaged("number of FATs " + std::to_string(fats));
  g.root_entries = U16(boot, 0x11);
  if (g.root_entries == 0) Damaged("no root directory entries (FAT32?)");
  g.total_sectors = U16(boot, 0x13);
  if (g.total_sectors == 0) g.total_sectors = U32(boot, 0x20);
  std::uint8_t media = boot[0x15];
  if (media != 0xF0 && media < 0xF8) Damaged("media byte " + std::to_string(media));
  g.sectors_per_fat = U16(boot, 0x16);
  if (g.sectors_per_fat == 0) Damaged("no sectors per FAT (FAT32?)");

  // Every figure below is at most about 2^18 sectors, so none of the sums can overflow 32 bits.
  std::uint32_t root_sectors =
      (g.root_entries * kEntryBytes + g.bytes_per_sector - 1) / g.bytes_per_sector;
  g.root_sector = g.first_fat_sector + fats * g.sectors_per_fat;
  g.data_sector = g.root_sector + root_sectors;
  if (g.total_sectors <= g.data_sector) Damaged("no room for data after the root directory");
  g.clusters = (g.total_sectors - g.data_sector) / g.sectors_per_cluster;
  if (g.clusters == 0) Damaged("no whole cluster");
  if (g.clusters > kMaxFat16Clusters) Damaged("too many clusters for FAT16 (FAT32?)");
  g.fat16 = g.clusters >= kMinFat16Clusters;
  std::uint64_t fat_bytes_needed =
      g.fat16 ? (g.clusters + 2ull) * 2 : ((g.clusters + 2ull) * 3 + 1) / 2;
  if (fat_bytes_needed > static_cast<std::uint64_t>(g.sectors_per_fat) * g.bytes_per_sector) {
    Damaged("FAT too small for its clusters");
  }
  if (volume_bytes / g.bytes_per_sector < g.total_sectors) {
    Damaged("shorter than its boot sector says (" + std::to_string(g.total_sectors) + " sectors)");
  }
  return g;
}

std::uint32_t CountFreeClusters(std::span<const std::uint8_t> fat, const FatGeometry& geometry) {
  std::uint32_t free = 0;
  std::uint64_t last = geometry.clusters + 1ull;
  for (std::uint64_t n = 2; n <= last; ++n) {
    std::uint64_t at = geometry.fat16 ? n * 2 : n + n / 2;
    if (at + 1 >= fat.size()) break;  // a FAT shorter than promised: count what is there
    std::uint16_t value = U16(fat, at);
    if (!geometry.fat16) value = (n & 1) ? value >> 4 : value & 0x0FFF;
    if (value == 0) ++free;
  }
  return free;
}

RootDirectory ReadFatRoot(ByteSource& source) {
  std::uint64_t size = source.Size();
  std::vector<std::uint8_t> boot(kBootSectorBytes);
  if (size < boot.size()) Damaged("shorter than a boot sector");
  source.Read(0, boot);
  FatGeometry g = ParseBootSector(boot, size);

  // Only the entries of real clusters are read: at most 128 KiB for FAT16, 6 KiB for FAT12.
  std::vector<std::uint8_t> fat(g.fat16 ? (g.clusters + 2ull) * 2
                                        : ((g.clusters + 2ull) * 3 + 1) / 2);
  source.Read(static_cast<std::uint64_t>(g.first_fat_sector) * g.bytes_per_sector, fat);
  RootDirectory root;
  root.free_bytes = CountFreeClusters(fat, g) * g.cluster_bytes();

  // The root is read a sector at a time so that reading stops at its end marker.
  std::vector<std::uint8_t> sector(g.bytes_per_sector);
  std::uint32_t entries_per_sector = g.bytes_per_sector / kEntryBytes;
  std::uint32_t left = g.root_entries;
  for (std::uint64_t s = g.root_sector; left > 0; ++s) {
    source.Read(s * g.bytes_per_sector, sector);
    std::uint32_t here = std::min(left, entries_per_sector);
    for (std::uint32_t i = 0; i < here; ++i) {
      if (!TakeEntry(std::span<const std::uint8_t>(sector).subspan(i * kEntryBytes, kEntryBytes),
                     root)) {
        return root;
      }
    }
    left -= here;
  }
  return root;
}

}  // namespace drives
