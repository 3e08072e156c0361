#pragma once
// A Linux folder as a drive: its entries get 8.3 names and FAT dates, and its free space is that
// of the diskette it stands for.

#include <cstdint>
#include <ctime>
#include <vector>

namespace drives {

/// What a 1.44 MB diskette holds when empty; a folder on a larger file system is measured
/// against it.
inline constexpr std::uint64_t kDisketteFreeBytes = 1'457'664;
/// The largest diskette (2.88 MB): a file system no larger than this is taken to be a diskette.
inline constexpr std::uint64_t kLargestDisketteBytes = 5760 * 512;

/// A FAT directory entry's date and time fields.
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

/// The FAT date and time of `when` in local time. Times FAT cannot hold are clamped as the
/// Linux vfat driver does: before 1980 to 1-01-80 00:00:00, after 2107 to its last moment.
DosStamp DosStampFor(std::time_t when);

/// The free bytes DIR shows for a folder: the file system's own free space when it is no larger
/// than a diskette (a mounted diskette), else what `file_sizes` would leave free on an empty
/// 1.44 MB diskette, each file taking whole 512-byte sectors, never below 0.
std::uint64_t FolderFreeBytes(std::uint64_t filesystem_bytes, std::uint64_t filesystem_free,
                              const std::vector<std::uint64_t>& file_sizes);

}  // namespace drives
