/*
 * Turns a diskette image in memory, an image path or a folder into a DiskRecord, and turns a
 * record back into a DOS directory listing. ReadImage() chooses by the first sector: a FAT boot
 * sector is read directly, with its boot facts and a hash of its sectors, and other contents go
 * through libdsk. ReadDrive() takes the listing from a drive object instead. Both pass the root
 * through TakeRoot() and turn a DriveError into a recorded failure with no files. DirListing()
 * works from the record alone, through RootOf().
 */
#include "catalogue/disk_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "drives/dir_listing.h"
#include "drives/drive.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"

namespace catalogue {
namespace {

/// Closes a descriptor at the end of its scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Writes exactly `width` bytes with no terminator: shorter text is filled with blanks, longer text
// is cut.
void Pad(std::uint8_t* out, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[i] = i < text.size() ? text[i] : ' ';
}

// Name and extension share one field, blank-padded to 8 and 3: "README" and "TXT" become "README
// TXT". Entries are appended, so files already in the record stay.
void TakeRoot(const drives::RootDirectory& root, DiskRecord& disk) {
  disk.root_label = root.label;
  disk.free_bytes = root.free_bytes;
  for (const drives::DirEntry& entry : root.entries) {
    FileRecord file;
    Pad(file.name.data(), entry.name, 8);
    Pad(file.name.data() + 8, entry.extension, 3);
    file.attributes = entry.attributes;
    file.size = entry.size;
    file.dos_date = entry.dos_date;
    file.dos_time = entry.dos_time;
    disk.files.push_back(file);
  }
}

// Clearing the files keeps a failed disk from showing a listing; the other fields keep what was
// set before the failure.
void TakeFailure(const drives::DriveError& error, DiskRecord& disk) {
  bool not_ready = error.failure() == drives::DriveFailure::kNotReady;
  disk.failure = ReadFailure{
      not_ready ? "Not ready reading drive A" : "General failure reading drive A", error.what()};
  disk.files.clear();
}

// Low byte first: 0xD0 0x02 gives 0x02D0, or 720. The caller must make sure that `at + 1` lies
// inside the span.
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

/// The boot sector's own facts: OEM name, media byte, serial and label of an extended one.
void TakeBootFacts(std::span<const std::uint8_t> boot, const drives::FatGeometry& geometry,
                   DiskRecord& disk) {
  disk.oem.assign(reinterpret_cast<const char*>(boot.data()) + 3, 8);
  disk.media = boot[0x15];
  disk.bytes_per_sector = geometry.bytes_per_sector;
  disk.sectors_per_cluster = geometry.sectors_per_cluster;
  disk.total_sectors = geometry.total_sectors;
  disk.sectors_per_track = Le16(boot, 0x18);
  disk.heads = Le16(boot, 0x1A);
  // The label's 11 bytes from 0x2B end just before 0x36, hence the size test. Without the 0x29
  // signature, serial and label stay unset.
  if (boot.size() >= 0x36 && boot[0x26] == 0x29) {
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 would not fit a
    // signed int.
    disk.serial = static_cast<std::uint32_t>(boot[0x27] | boot[0x28] << 8 | boot[0x29] << 16 |
                                             static_cast<std::uint32_t>(boot[0x2A]) << 24);
    disk.boot_label.emplace(reinterpret_cast<const char*>(boot.data()) + 0x2B, 11);
  }
}

void ReadRawImage(std::span<const std::uint8_t> bytes, DiskRecord& disk) {
  drives::FatGeometry geometry = drives::ParseBootSector(bytes, bytes.size());
  TakeBootFacts(bytes, geometry, disk);
  drives::MemorySource source(bytes);
  TakeRoot(drives::ReadFatRoot(source), disk);
  // Widened before multiplying, so that the product cannot wrap at 32 bits.
  std::uint64_t volume = std::uint64_t{geometry.total_sectors} * geometry.bytes_per_sector;
  // Only the volume's own sectors are hashed, so bytes after them do not make two copies differ:
  // 2880 sectors of 512 bytes hash the first 1474560. A shorter image is hashed whole.
  disk.sector_sha1 = HashBytes(bytes.first(std::min<std::uint64_t>(volume, bytes.size()))).sha1;
  disk.format = "raw";
}

// Fills in only the root's facts; boot facts, sector hash and format stay as the caller passed
// them.
void ReadThroughLibdsk(std::span<const std::uint8_t> bytes, DiskRecord& disk) {
  drives::DecodedVolume volume = drives::DecodeImageThroughLibdsk(bytes, "");
  TakeRoot(drives::ReadFatRoot(volume), disk);
}

}  // namespace

void ReadImage(std::span<const std::uint8_t> bytes, const std::string& name, DiskRecord& disk) {
  try {
    if (bytes.empty()) {
      throw drives::DriveError(drives::DriveFailure::kGeneralFailure, name + ": the file is empty");
    }
    auto first = bytes.first(std::min<std::size_t>(bytes.size(), drives::kFirstSectorBytes));
    if (bytes.size() >= drives::kBootSectorBytes &&
        drives::ClassifyBootSector(first) == drives::BootSectorKind::kFat) {
      ReadRawImage(bytes, disk);
    } else {
      ReadThroughLibdsk(bytes, disk);
    }
  } catch (const drives::DriveError& error) {
    std::string reason = error.what();
    // The readers of images in memory name no path: the reason line names the image.
    if (reason.rfind(name, 0) != 0) reason = name + ": " + reason;
    // Rebuilt with the same failure kind, because TakeFailure() picks the DOS message by it.
    TakeFailure(drives::DriveError(error.failure(), reason), disk);
  }
}

// `disk.kind` and `disk.image` must be set beforehand: they choose the drive and what it opens.
void ReadDrive(DiskRecord& disk) {
  try {
    std::unique_ptr<drives::Drive> drive = disk.kind == "folder"
                                               ? drives::MakeFolderDrive(disk.image)
                                               : drives::MakeImageDrive(disk.image);
    TakeRoot(drive->ReadRoot(), disk);
    if (disk.kind == "folder") disk.format = "folder";
  } catch (const drives::DriveError& error) {
    TakeFailure(error, disk);
  }
}

drives::RootDirectory RootOf(const DiskRecord& disk) {
  drives::RootDirectory root;
  root.label = disk.root_label;
  root.free_bytes = disk.free_bytes;
  for (const FileRecord& file : disk.files) {
    // A parent of -1 marks a file of the root; files in subdirectories and deleted ones are not
    // listed.
    if (file.parent != -1 || file.deleted) continue;
    if (file.attributes == 0x0F || (file.attributes & drives::kVolumeLabel)) continue;
    drives::DirEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(file.name.data()), 8);
    entry.extension.assign(reinterpret_cast<const char*>(file.name.data()) + 8, 3);
    // For a name of blanks only, the search gives npos, and npos + 1 is 0, so the whole name is
    // erased.
    entry.name.erase(entry.name.find_last_not_of(' ') + 1);
    entry.extension.erase(entry.extension.find_last_not_of(' ') + 1);
    entry.attributes = file.attributes;
    entry.size = file.size;
    entry.dos_date = file.dos_date;
    entry.dos_time = file.dos_time;
    root.entries.push_back(entry);
  }
  return root;
}

std::string DirListing(const DiskRecord& disk) {
  return drives::FormatDirListing('A', RootOf(disk));
}

}  // namespace catalogue
