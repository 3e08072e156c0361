#include "drives/fat_volume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "drives/dir_listing.h"
#include "drives/long_names.h"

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

/// A directory or a file whose clusters make no sense, on a volume that does.
[[noreturn]] void Broken(const std::string& why) {
  throw DriveError(DriveFailure::kGeneralFailure, why);
}

std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2))
                                                          << 16;
}

bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

/// What one 32-byte slot of a directory holds.
enum class Slot { kEnd, kSkipped, kLabel, kEntry, kDeleted };

/// Reads the slot `entry` of the directory `directory` ("\" or "\GAMES") into `out`.
Slot ReadSlot(std::span<const std::uint8_t> entry, const std::string& directory, VolumeEntry& out) {
  const std::uint8_t first = entry[0];
  if (first == 0x00) return Slot::kEnd;
  const std::uint8_t attributes = entry[0x0B];
  if (attributes == 0x0F) return Slot::kSkipped;  // a long-name slot
  std::copy_n(entry.begin(), 11, out.stored_name.begin());
  const bool deleted = first == 0xE5;
  if (attributes & kVolumeLabel) {
    if (deleted) return Slot::kSkipped;
    out.name = ListedField(entry.subspan(0, 11), true);  // the label's 11 bytes, as DIR shows them
    return Slot::kLabel;
  }
  std::tie(out.name, out.extension) = ListedName(entry.first<11>(), deleted);
  if (out.name == "." || out.name == "..") return Slot::kSkipped;
  out.attributes = attributes;
  out.case_flags = entry[0x0C] & 0x18;
  out.dos_time = U16(entry, 0x16);
  out.dos_date = U16(entry, 0x18);
  out.first_cluster = U16(entry, 0x1A);
  out.size = U32(entry, 0x1C);
  out.directory = directory;
  out.path = (directory == "\\" ? "" : directory) + "\\" + out.name +
             (out.extension.empty() ? "" : "." + out.extension);
  return deleted ? Slot::kDeleted : Slot::kEntry;
}

/// The first FAT, read once, and the chains it holds.
class FatTable {
 public:
  FatTable(ByteSource& source, const FatGeometry& g)
      : g_(g), bytes_(g.fat16 ? (g.clusters + 2ull) * 2 : ((g.clusters + 2ull) * 3 + 1) / 2) {
    // Only the entries of real clusters are read: at most 128 KiB for FAT16, 6 KiB for FAT12.
    source.Read(static_cast<std::uint64_t>(g.first_fat_sector) * g.bytes_per_sector, bytes_);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool Valid(std::uint32_t cluster) const { return cluster >= 2 && cluster <= g_.clusters + 1; }
  /// The cluster after `cluster` (a valid one); 0 at the end of the chain or at a free or bad
  /// entry, which no chain may hold.
  std::uint32_t Next(std::uint32_t cluster, bool& ended) const {
    std::uint64_t at = g_.fat16 ? cluster * 2ull : cluster + cluster / 2ull;
    std::uint16_t value = U16(bytes_, at);
    if (!g_.fat16) value = (cluster & 1) ? value >> 4 : value & 0x0FFF;
    const std::uint32_t end_from = g_.fat16 ? 0xFFF8 : 0xFF8;
    ended = value >= end_from;
    return ended || !Valid(value) ? 0 : value;
  }

 private:
  const FatGeometry& g_;
  std::vector<std::uint8_t> bytes_;
};

/// Reads the volume's directories into a Volume: the root first, then (when asked) every
/// subdirectory after the folder that holds it. Every cluster is taken at most once, so a
/// chain that loops or two directories that share clusters end a directory, not the read.
class DirectoryWalk {
 public:
  DirectoryWalk(ByteSource& source, const FatGeometry& g, const FatTable& fat, Volume& volume)
      : source_(source), g_(g), fat_(fat), volume_(volume), taken_(g.clusters + 2ull, false) {}

  void Root() {
    long_names_.Reset();
    // The root is read a sector at a time so that reading stops at its end marker.
    std::vector<std::uint8_t> sector(g_.bytes_per_sector);
    const std::uint32_t entries_per_sector = g_.bytes_per_sector / kEntryBytes;
    std::uint32_t left = g_.root_entries;
    for (std::uint64_t s = g_.root_sector; left > 0; ++s) {
      source_.Read(s * g_.bytes_per_sector, sector);
      const std::uint32_t here = std::min(left, entries_per_sector);
      if (!TakeSlots(std::span<const std::uint8_t>(sector).first(here * kEntryBytes), "\\", true)) {
        return;
      }
      left -= here;
    }
  }

  void Subdirectories() {
    while (!pending_.empty()) {
      auto [path, cluster] = std::move(pending_.front());
      pending_.pop_front();
      try {
        Subdirectory(path, cluster);
      } catch (const DriveError& error) {
        volume_.problems.push_back(path + ": " + error.what());
      }
    }
  }

 private:
  void Subdirectory(const std::string& path, std::uint32_t cluster) {
    long_names_.Reset();
    std::vector<std::uint8_t> bytes(g_.cluster_bytes());
    for (bool ended = false; !ended;) {
      if (!fat_.Valid(cluster)) Broken("its cluster chain leaves the volume");
      if (taken_[cluster]) Broken("its cluster chain runs into clusters already read");
      taken_[cluster] = true;
      source_.Read(
          (g_.data_sector + static_cast<std::uint64_t>(cluster - 2) * g_.sectors_per_cluster) *
              g_.bytes_per_sector,
          bytes);
      if (!TakeSlots(bytes, path, false)) return;
      cluster = fat_.Next(cluster, ended);
      if (!ended && cluster == 0) Broken("its cluster chain breaks off");
    }
  }

  /// Takes the slots in `bytes`; false at the end marker.
  bool TakeSlots(std::span<const std::uint8_t> bytes, const std::string& directory, bool root) {
    for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
      const std::span<const std::uint8_t> slot = bytes.subspan(at, kEntryBytes);
      if (slot[0] != 0x00 && slot[0x0B] == 0x0F) {
        long_names_.TakeSlot(slot);
        continue;
      }
      VolumeEntry entry;
      if (slot[0] != 0x00) entry.long_name = long_names_.TakeShortEntry(slot);
      switch (ReadSlot(slot, directory, entry)) {
        case Slot::kEnd:
          return false;
        case Slot::kSkipped:
          break;
        case Slot::kLabel:
          // The first label entry of the root names the volume; DOS looks no further.
          if (root && !volume_.root_label) volume_.root_label = entry.name;
          break;
        case Slot::kDeleted:
          volume_.deleted.push_back(std::move(entry));
          break;
        case Slot::kEntry:
          if ((entry.attributes & kDirectory) && entry.first_cluster != 0) {
            pending_.emplace_back(entry.path, entry.first_cluster);
          }
          volume_.entries.push_back(std::move(entry));
          break;
      }
    }
    return true;
  }

  ByteSource& source_;
  const FatGeometry& g_;
  const FatTable& fat_;
  Volume& volume_;
  std::vector<bool> taken_;
  std::deque<std::pair<std::string, std::uint32_t>> pending_;
  LongNameChain long_names_;  // of the directory being read; its slots may span clusters
};

/// A boot sector's parameters for the standard diskette `format`, as DOS keeps them for the
/// diskettes whose boot sector has none.
struct MediaFormat {
  std::uint8_t media;
  std::uint64_t bytes;  ///< 0: told by the media byte alone (DOS 1.x)
  std::uint8_t sectors_per_cluster;
  std::uint16_t root_entries;
  std::uint16_t total_sectors;
  std::uint16_t sectors_per_fat;
  std::uint8_t sectors_per_track;
  std::uint8_t heads;
};

constexpr MediaFormat kMediaFormats[] = {
    {0xFE, 0, 1, 64, 320, 1, 8, 1},           // 160K
    {0xFC, 0, 1, 64, 360, 2, 9, 1},           // 180K
    {0xFF, 0, 2, 112, 640, 1, 8, 2},          // 320K
    {0xFD, 0, 2, 112, 720, 2, 9, 2},          // 360K
    {0xF9, 737280, 2, 112, 1440, 3, 9, 2},    // 720K
    {0xF9, 1228800, 1, 224, 2400, 7, 15, 2},  // 1.2M
    {0xF0, 1474560, 1, 224, 2880, 9, 18, 2},  // 1.44M
    {0xF0, 2949120, 2, 240, 5760, 9, 36, 2},  // 2.88M
};

}  // namespace

void MemorySource::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::span<const std::uint8_t> in = View(offset, out.size());
  if (!in.empty()) std::memcpy(out.data(), in.data(), in.size());
}

std::span<const std::uint8_t> MemorySource::View(std::uint64_t offset, std::uint64_t size) {
  if (offset > bytes_.size() || size > bytes_.size() - offset) Damaged("read past the end");
  return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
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
  // A master boot record: the signature, four entries that each say whether their partition is
  // the one to start from, and at least one valid entry: a type, and sectors that start after
  // the record itself. The signature alone proves nothing: a DOS 1.x diskette's boot sector may
  // carry it over code or zeros there, and its media byte then says what it is.
  constexpr std::size_t kPartitions = 0x1BE, kSignature = 0x1FE;
  if (first.size() < kSignature + 2 || first[kSignature] != 0x55 || first[kSignature + 1] != 0xAA) {
    return BootSectorKind::kUnknown;
  }
  bool any = false;
  for (std::size_t at = kPartitions; at < kSignature; at += 16) {
    if (first[at] != 0x00 && first[at] != 0x80) return BootSectorKind::kUnknown;
    any = any || (first[at + 4] != 0 && U32(first, at + 8) != 0 && U32(first, at + 12) != 0);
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
  const std::uint32_t fats = boot[0x10];
  if (fats < 1 || fats > 4) Damaged("number of FATs " + std::to_string(fats));
  g.fats = fats;
  g.root_entries = U16(boot, 0x11);
  if (g.root_entries == 0) Damaged("no root directory entries (FAT32?)");
  g.total_sectors = U16(boot, 0x13);
  if (g.total_sectors == 0) g.total_sectors = U32(boot, 0x20);
  std::uint8_t media = boot[0x15];
  if (media != 0xF0 && media < 0xF8) Damaged("media byte " + std::to_string(media));
  g.media = media;
  g.sectors_per_track = U16(boot, 0x18);
  g.heads = U16(boot, 0x1A);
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

std::optional<FatGeometry> GeometryFromMediaByte(std::span<const std::uint8_t> fat_start,
                                                 std::uint64_t volume_bytes) {
  // The first FAT entry is the media byte and two FF bytes; the second marks an end of chain.
  if (fat_start.size() < 3 || fat_start[1] != 0xFF || fat_start[2] != 0xFF) return std::nullopt;
  for (const MediaFormat& f : kMediaFormats) {
    if (f.media != fat_start[0] || (f.bytes != 0 && f.bytes != volume_bytes)) continue;
    std::vector<std::uint8_t> boot(kBootSectorBytes, 0);
    auto set16 = [&](std::size_t at, std::uint32_t v) {
      boot[at] = v & 0xFF;
      boot[at + 1] = (v >> 8) & 0xFF;
    };
    set16(0x0B, 512);
    boot[0x0D] = f.sectors_per_cluster;
    set16(0x0E, 1);
    boot[0x10] = 2;
    set16(0x11, f.root_entries);
    set16(0x13, f.total_sectors);
    boot[0x15] = f.media;
    set16(0x16, f.sectors_per_fat);
    set16(0x18, f.sectors_per_track);
    set16(0x1A, f.heads);
    try {
      FatGeometry g = ParseBootSector(boot, volume_bytes);
      g.from_media_byte = true;
      return g;
    } catch (const DriveError&) {
      return std::nullopt;  // shorter than the format: no diskette of it
    }
  }
  return std::nullopt;
}

FatGeometry ReadLayout(ByteSource& source) {
  const std::uint64_t size = source.Size();
  if (size < kBootSectorBytes) Damaged("shorter than a boot sector");
  std::vector<std::uint8_t> first(std::min<std::uint64_t>(size, kFirstSectorBytes));
  source.Read(0, first);
  const BootSectorKind kind = ClassifyBootSector(first);
  if (kind == BootSectorKind::kFat) return ParseBootSector(first, size);
  if (kind == BootSectorKind::kUnknown && size >= 512 + 3) {
    std::uint8_t fat_start[3];
    source.Read(512, fat_start);
    if (std::optional<FatGeometry> g = GeometryFromMediaByte(fat_start, size)) return *g;
  }
  if (kind != BootSectorKind::kUnknown) {
    throw DriveError(DriveFailure::kGeneralFailure, WhyNoDiskette(kind));
  }
  throw DriveError(DriveFailure::kGeneralFailure, kDamagedBootSector);
}

Volume ReadFatVolume(ByteSource& source, const FatGeometry& g, const ReadOptions& options) {
  Volume volume;
  volume.geometry = g;
  if (!g.from_media_byte) {
    std::vector<std::uint8_t> boot(kBootSectorBytes);
    source.Read(0, boot);
    volume.oem_name.assign(boot.begin() + 3, boot.begin() + 11);
    // The extended parameters: a serial number and a label of their own (DOS 4 on).
    if (boot[0x26] == 0x29) {
      volume.serial = U32(boot, 0x27);
      volume.boot_label.emplace(boot.begin() + 0x2B, boot.begin() + 0x36);
    }
  }
  const FatTable fat(source, g);
  volume.free_bytes = CountFreeClusters(fat.bytes(), g) * g.cluster_bytes();
  DirectoryWalk walk(source, g, fat, volume);
  walk.Root();
  if (options.subdirectories) walk.Subdirectories();
  return volume;
}

Volume ReadFatVolume(ByteSource& source, const ReadOptions& options) {
  return ReadFatVolume(source, ReadLayout(source), options);
}

RootDirectory ReadFatRoot(ByteSource& source) { return RootOf(ReadFatVolume(source, {})); }

void ReadFileContents(ByteSource& source, const FatGeometry& g, const VolumeEntry& entry,
                      const std::function<void(std::span<const std::uint8_t>)>& sink) {
  if (entry.size == 0) return;
  const FatTable fat(source, g);
  const std::uint64_t cluster_bytes = g.cluster_bytes();
  std::uint64_t left = entry.size;
  // A file of `size` bytes holds this many clusters, so a longer chain is never followed.
  if ((left + cluster_bytes - 1) / cluster_bytes > g.clusters) {
    Broken(entry.path + " is larger than the volume");
  }
  // Clusters that follow one another on the disk, as most files' do, are read and handed on
  // together, up to kRunBytes at a time.
  constexpr std::uint64_t kRunBytes = 64 * 1024;
  const std::uint64_t most = std::max<std::uint64_t>(1, kRunBytes / cluster_bytes);
  std::vector<std::uint8_t> bytes;
  std::uint32_t cluster = entry.first_cluster;
  bool ended = false;
  while (left > 0) {
    if (ended || !fat.Valid(cluster)) Broken(entry.path + ": its clusters end before its size");
    const std::uint32_t first = cluster;
    std::uint64_t count = 1;
    std::uint64_t covered = std::min(left, cluster_bytes);
    std::optional<std::uint32_t> next;
    while (covered < left) {
      next = fat.Next(cluster, ended);
      if (ended || *next != cluster + 1 || count == most) break;
      cluster = *next;
      next.reset();
      ++count;
      covered += std::min(left - covered, cluster_bytes);
    }
    const std::uint64_t at =
        (g.data_sector + static_cast<std::uint64_t>(first - 2) * g.sectors_per_cluster) *
        g.bytes_per_sector;
    std::span<const std::uint8_t> run = source.View(at, count * cluster_bytes);
    if (run.empty()) {
      bytes.resize(count * cluster_bytes);
      source.Read(at, bytes);
      run = bytes;
    }
    sink(run.first(static_cast<std::size_t>(covered)));
    left -= covered;
    if (left > 0) cluster = next ? *next : fat.Next(cluster, ended);
  }
}

}  // namespace drives
