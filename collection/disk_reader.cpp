#include "collection/disk_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/md5_runs.h"
#include "collection/names.h"
#include "drives/dir_listing.h"
#include "drives/disk.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "drives/fat_volume.h"
#include "drives/volume.h"

namespace catalogue {
namespace {

void TakeFailure(const drives::DriveError& error, DiskRecord& disk) {
  bool not_ready = error.failure() == drives::DriveFailure::kNotReady;
  disk.failure = ReadFailure{
      not_ready ? "Not ready reading drive A" : "General failure reading drive A", error.what()};
  disk.files.clear();
}

/// Where in `whole` a file's piece lies, when it lies in it.
std::optional<std::uint64_t> OffsetIn(std::span<const std::uint8_t> whole,
                                      std::span<const std::uint8_t> piece) {
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
  if (piece.empty() || at < begin || at - begin > whole.size() ||
      piece.size() > whole.size() - (at - begin)) {
    return std::nullopt;
  }
  return at - begin;
}

/// Whether `piece` lies in `whole`.
bool Within(std::span<const std::uint8_t> whole, std::span<const std::uint8_t> piece) {
  return OffsetIn(whole, piece).has_value();
}

/// The files whose MD5 is made once the whole disk is read, with every other's two at a time
/// (md5_runs.h): their bytes, which lie in the disk's sectors or the container's, and where each
/// file is in DiskRecord::files.
struct LaterMd5 {
  std::vector<Pieces> runs;
  std::vector<std::size_t> files;
};

/// A directory entry as the catalogue keeps it, with its file's hashes; its MD5 is left to
/// `later` when its pieces all lie in the disk's sectors or in `image`, the container's bytes
/// (not in a buffer that the next piece is read into). The CRC32 of each piece of the file that
/// lies in `image` is added to `pieces`, for the container's. `index`: where the entry goes in
/// DiskRecord::files.
FileRecord TakeEntry(const drives::Disk& whole, const drives::VolumeEntry& entry, bool deleted,
                     std::span<const std::uint8_t> image, std::vector<CrcPiece>& pieces,
                     std::size_t index, LaterMd5& later) {
  FileRecord file;
  file.name = entry.stored_name;
  // A name that begins with the byte 0xE5 is stored with 0x05 in its place.
  if (!deleted && file.name[0] == 0x05) file.name[0] = 0xE5;
  file.long_name = entry.long_name;
  file.attributes = entry.attributes;
  file.size = entry.size;
  file.dos_date = entry.dos_date;
  file.dos_time = entry.dos_time;
  file.first_cluster = entry.first_cluster;
  file.deleted = deleted;
  if (!deleted && !(entry.attributes & drives::kDirectory)) {
    const std::size_t first_piece = pieces.size();
    try {
      Sha1Hasher sha1;                // while its pieces last
      Pieces lasting;                 // for its MD5, later
      std::optional<Hasher> digests;  // from the first piece that does not last
      std::uint32_t crc = Crc32({});
      drives::ReadFile(whole, entry, [&](std::span<const std::uint8_t> piece) {
        if (!digests && !piece.empty() && !Within(whole.sectors, piece) && !Within(image, piece)) {
          digests.emplace(false);
          for (const std::span<const std::uint8_t> kept : lasting) digests->Add(kept);
        }
        if (digests) {
          digests->Add(piece);
        } else {
          sha1.Add(piece);
          lasting.push_back(piece);
        }
        const std::uint32_t piece_crc = Crc32(piece);
        crc = CombineCrc32(crc, piece_crc, piece.size());
        if (std::optional<std::uint64_t> at = OffsetIn(image, piece)) {
          pieces.push_back({*at, piece.size(), piece_crc});
        }
      });
      if (digests) {
        file.hashes = digests->Finish();
      } else {
        file.hashes = Hashes{0, {}, sha1.Finish()};
        later.runs.push_back(std::move(lasting));
        later.files.push_back(index);
      }
      file.hashes->crc32 = crc;
    } catch (const drives::DriveError&) {
      // A broken cluster chain: the entry is kept, without hashes of contents it does not have.
      pieces.resize(first_piece);
    }
  }
  return file;
}

/// Everything the catalogue keeps of a disk read whole: its facts, every entry with its
/// directory (by index, a directory always before what it holds) and the sector hash. `image`
/// is the container's bytes, when the disk was read from memory: disk.container, which holds
/// their SHA-1 already, is given their MD5, made beside the files'. Gives the CRC32s of the
/// files' pieces that lie in `image` (a raw image read in place).
std::vector<CrcPiece> TakeDisk(const drives::Disk& whole, DiskRecord& disk,
                               std::span<const std::uint8_t> image = {}) {
  std::vector<CrcPiece> pieces;
  const drives::Volume& volume = whole.volume;
  disk.root_label = volume.root_label;
  disk.boot_label = volume.boot_label;
  disk.serial = volume.serial;
  disk.oem = volume.oem_name;
  disk.free_bytes = volume.free_bytes;
  const drives::FatGeometry& geometry = volume.geometry;
  if (geometry.total_sectors) {
    disk.media = geometry.media;
    disk.bytes_per_sector = geometry.bytes_per_sector;
    disk.sectors_per_cluster = geometry.sectors_per_cluster;
    disk.total_sectors = geometry.total_sectors;
    disk.sectors_per_track = geometry.sectors_per_track;
    disk.heads = geometry.heads;
  }
  std::map<std::string, int> folders;
  LaterMd5 later;
  auto add = [&](const drives::VolumeEntry& entry, bool deleted) {
    FileRecord file = TakeEntry(whole, entry, deleted, image, pieces, disk.files.size(), later);
    auto folder = folders.find(entry.directory);
    file.parent = folder == folders.end() ? -1 : folder->second;
    if (!deleted && (entry.attributes & drives::kDirectory)) {
      folders[entry.path] = static_cast<int>(disk.files.size());
    }
    disk.files.push_back(file);
  };
  for (const drives::VolumeEntry& entry : volume.entries) add(entry, false);
  for (const drives::VolumeEntry& entry : volume.deleted) add(entry, true);
  // The container first, so that its files are hashed beside it.
  const bool container = disk.container && !image.empty();
  if (container) later.runs.insert(later.runs.begin(), Pieces{image});
  const std::vector<Md5> md5s = Md5OfEach(later.runs);
  if (container) disk.container->md5 = md5s.front();
  for (std::size_t i = 0; i < later.files.size(); ++i) {
    disk.files[later.files[i]].hashes->md5 = md5s[i + (container ? 1 : 0)];
  }
  if (whole.sectors.empty()) return pieces;
  // Sectors that are the whole container's bytes (a raw image of the volume's size, read in
  // place): their hash is the container's, already made.
  // (Its CRC32 is the container's too, which ReadImage() puts together afterwards.)
  if (disk.container && whole.sectors.data() == image.data() &&
      whole.sectors.size() == image.size()) {
    disk.sector_sha1 = disk.container->sha1;
    disk.sector_md5 = disk.container->md5;
  } else {
    Hashes sectors = HashBytes(whole.sectors);
    disk.sector_sha1 = sectors.sha1;
    disk.sector_md5 = sectors.md5;
    disk.sector_crc32 = sectors.crc32;
  }
  return pieces;
}

}  // namespace

void ReadImage(std::span<const std::uint8_t> bytes, const std::string& name, DiskRecord& disk) {
  // The container's SHA-1 now; its MD5 beside its files' (TakeDisk()), or alone when it holds
  // no disk; its CRC32 from its files' pieces, where it holds them as they are (a raw image), and
  // the bytes between them.
  Sha1Hasher sha1;
  sha1.Add(bytes);
  disk.container = Hashes{0, {}, sha1.Finish()};
  std::vector<CrcPiece> pieces;
  try {
    drives::Disk whole = drives::ReadDiskInPlace(bytes, name);
    pieces = TakeDisk(whole, disk, bytes);
    disk.format = whole.format;
  } catch (const drives::DriveError& error) {
    TakeFailure(error, disk);
    disk.container->md5 = Md5OfEach(std::vector<Pieces>{Pieces{bytes}}).front();
  }
  disk.container->crc32 = Crc32FromPieces(bytes, std::move(pieces));
  if (disk.sector_md5 && !disk.sector_crc32) disk.sector_crc32 = disk.container->crc32;
}

void ReadDrive(DiskRecord& disk) {
  try {
    TakeDisk(drives::ReadDisk(disk.image), disk);
    if (disk.kind == "folder") disk.format = "folder";
  } catch (const drives::DriveError& error) {
    TakeFailure(error, disk);
  }
}

}  // namespace catalogue
