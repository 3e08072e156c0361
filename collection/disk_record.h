#pragma once
// What the catalogue knows of one diskette: where it is kept (an image file, a member of an
// archive, a folder or a device), the hashes of its container and of its sectors, the facts of
// its volume and every directory entry with its file's hashes. The scanner fills one per disk;
// the store keeps it whole or not at all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/hashes.h"

namespace catalogue {

/// One directory entry of a disk, at any depth, deleted ones included.
struct FileRecord {
  std::array<std::uint8_t, 11> name{};  ///< the 11 stored name bytes (a deleted entry's first
                                        ///< byte is 0xE5; a 0x05 escape is undone)
  int parent = -1;                      ///< index in DiskRecord::files of its directory; -1: root
  std::string long_name;                ///< the long name later systems gave it (UTF-8), or empty
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint32_t first_cluster = 0;
  bool deleted = false;
  std::optional<Hashes> hashes;  ///< of its contents, when they could be read (files only)
  bool operator==(const FileRecord&) const = default;
};

/// How a disk's reading ended, in the words of the drive's reason line.
struct ReadFailure {
  std::string message;  ///< "Not ready reading drive A" or "General failure reading drive A"
  std::string reason;   ///< e.g. "disk.img: FAT32 is not a diskette file system"
  bool operator==(const ReadFailure&) const = default;
};

/// One diskette as the catalogue keeps it.
struct DiskRecord {
  std::string image;                ///< absolute path of the image file, folder or device
  std::string member;               ///< path inside an archive; empty when the image is not in one
  std::string kind;                 ///< "image", "folder" or "device"
  std::string format;               ///< "raw", "imd", "tele", ... or "folder"; empty when unknown
  std::int64_t file_size = 0;       ///< of the image file (the archive for a member)
  std::int64_t mtime_ns = 0;        ///< its modification time in nanoseconds since the epoch
  std::optional<std::int64_t> member_size;  ///< a member's own size; nothing outside an archive
  std::optional<Hashes> container;  ///< of the image's bytes (a member's own bytes)
  std::optional<Sha1> sector_sha1;  ///< of the decoded sectors in logical order
  std::optional<std::uint32_t> sector_crc32;  ///< of the same sectors, for DATs that give it
  std::optional<Md5> sector_md5;              ///< alike
  std::optional<ReadFailure> failure;

  std::optional<std::string> root_label;  ///< the label entry's 11 bytes, as DIR shows it
  std::optional<std::string> boot_label;  ///< the boot sector's 11 bytes
  std::optional<std::uint32_t> serial;
  std::string oem;
  std::optional<std::uint8_t> media;
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t sectors_per_track = 0;
  std::uint32_t heads = 0;
  std::uint64_t free_bytes = 0;
  std::vector<FileRecord> files;  ///< directories before what they hold, each in on-disk order
  bool operator==(const DiskRecord&) const = default;
};

/// What a note gives a disk: its label's name and two comment lines.
struct DiskNote {
  std::optional<std::string> name;
  std::optional<std::string> comment1;
  std::optional<std::string> comment2;
};

}  // namespace catalogue
