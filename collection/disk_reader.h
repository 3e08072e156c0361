#pragma once
// Reading one diskette into what the catalogue keeps of it, through the shared diskette readers:
// an image's bytes (from a file or an archive member), or a folder or block device read as a
// drive. A disk that cannot be read is recorded all the same, with the drive's reason words.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>

#include "collection/disk_record.h"

namespace drives {
struct RootDirectory;
}

namespace catalogue {

/// The largest image or archive member that is read: far above any diskette in any format.
inline constexpr std::uint64_t kLargestImage = std::uint64_t{64} << 20;

/// Fills `disk` (its place, kind, size and time already set) from the image held in `bytes`:
/// the container's hashes, the sector hash, the volume's facts and entries, or the failure.
/// `name` is what a reason line names ("disk.img", "games.zip//disk1.imd").
void ReadImage(std::span<const std::uint8_t> bytes, const std::string& name, DiskRecord& disk);

/// Fills `disk` from the folder or block device at disk.image, read as a drive.
void ReadDrive(DiskRecord& disk);

/// The root directory that DIR lists for `disk`, as the reader gave it: its label, the listed
/// entries of its root in on-disk order and its free bytes.
drives::RootDirectory RootOf(const DiskRecord& disk);

/// The folder disk.files[`folder`] as DIR lists it: the disk's label and free bytes, "." and
/// ".." (with the folder's own date, as DOS writes them), then its entries in on-disk order.
drives::RootDirectory FolderOf(const DiskRecord& disk, int folder);

/// The listing of `disk` exactly as "DIR A:\*.*" writes it to standard output; with a
/// `folder` (an index of disk.files), that folder's as "DIR A:\GAMES" writes it.
std::string DirListing(const DiskRecord& disk, int folder = -1);

/// The folder `path` ("GAMES\SUB", "\Games", each part its 8.3 or its long name, without
/// regard to case) of `disk`: its index in disk.files, -1 for the root; nothing when the disk
/// has no such folder.
std::optional<int> FindFolder(const DiskRecord& disk, std::string_view path);

}  // namespace catalogue
