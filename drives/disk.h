#pragma once
// A whole diskette read into memory, for the programs that look at all of it (the catalogue):
// the volume with every subdirectory, its logical sectors in order (the same bytes whether the
// diskette is stored raw, as IMD, as TD0 or inside an archive) and each file's contents.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "drives/volume.h"

namespace drives {

/// One diskette, read whole.
struct Disk {
  Disk() = default;
  /// A disk whose sectors are `held`, its own.
  Disk(Volume volume, std::vector<std::uint8_t> held, std::uint64_t missing_sectors,
       std::string format);
  Disk(const Disk& other);
  Disk& operator=(const Disk& other);
  Disk(Disk&&) noexcept = default;
  Disk& operator=(Disk&&) noexcept = default;

  Volume volume;  ///< read with its subdirectories
  /// The volume's logical sectors in logical order, Volume::geometry.volume_bytes() of them (the
  /// sides alternating, as DOS numbers them); empty for a folder drive. They are `held`, or for
  /// ReadDiskInPlace() of a raw image, the caller's own bytes.
  std::span<const std::uint8_t> sectors;
  /// Sectors libdsk could not read: zeros in `sectors`.
  std::uint64_t missing_sectors = 0;
  /// How it was stored: "raw", "folder", or the libdsk driver that read it ("imd", "tele").
  std::string format;
  /// The disk's own copy of its sectors; empty when they are the caller's.
  std::vector<std::uint8_t> held;
};

/// Reads the disk that the drive value `value` names (a folder, an image file, a device,
/// `TYPE:PATH`, `PATH@N`). Throws DriveError with the drive's reason line, naming `value`:
/// failure() and kind() tell a missing disk, a damaged one and a CP/M diskette apart.
Disk ReadDisk(const std::string& value);

/// Reads the disk whose image `image` holds (read out of an archive, say), as `type` (a libdsk
/// format; empty: found from the content). `name` stands for it in every reason. A libdsk image
/// is decoded in a child process, as from a file.
Disk ReadDiskFromMemory(std::span<const std::uint8_t> image, const std::string& name,
                        const std::string& type = "");
/// As ReadDiskFromMemory(), but the sectors of a raw image are `image` itself, not a copy: the
/// disk must not outlive those bytes.
Disk ReadDiskInPlace(std::span<const std::uint8_t> image, const std::string& name,
                     const std::string& type = "");

/// Ends what ReadDiskFromMemory() keeps running between reads (the libdsk reader child of this
/// thread), for a process that reads no more before it ends.
void EndDiskReading();

/// Hands the contents of `entry` (one of disk.volume.entries) to `sink` a piece at a time: from
/// the sectors along the file's cluster chain, or for a folder drive from the Linux file. Throws
/// DriveError when the chain is broken or the file cannot be read.
void ReadFile(const Disk& disk, const VolumeEntry& entry,
              const std::function<void(std::span<const std::uint8_t>)>& sink);

}  // namespace drives
