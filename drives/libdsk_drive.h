#pragma once
// Diskettes read through libdsk: images in the formats of the imaging tools (ImageDisk, TeleDisk,
// CopyQM, CPCEMU and extended DSK, and the rest libdsk reads), with the format found from the
// content or named, and a Linux floppy device through libdsk's floppy driver. libdsk only decodes
// the sectors: the volume is read from them by the same FAT reader as raw images are, with the
// geometry from the diskette's boot sector (or its media byte) and the sides alternating.
//
// libdsk's own parsers crash on some damaged images, so the drive reads through it in a child
// process (contained_read.h), from a private copy of the image: libdsk opens what it is given for
// writing, and an archived image must never change.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drives/decoded_volume.h"
#include "drives/drive.h"
#include "drives/fat_volume.h"
#include "drives/volume.h"

namespace drives {

/// How long a read through libdsk may take: an image is read from memory at once, a real
/// diskette may need libdsk's retries on every sector read.
inline constexpr int kLibdskImageSeconds = 10;
inline constexpr int kLibdskFloppySeconds = 60;

/// What to decode: the whole volume (an image, or the catalogue's read of a device), or only what
/// reading it with `options` touches (a real diskette, where every sector costs time).
struct DecodeScope {
  bool whole = true;
  ReadOptions options;
};

/// Decodes, in this process, the DOS volume that libdsk opens at `path` as `type` (empty: the
/// format found from the content, a headerless raw file refused). Throws DriveError with a reason
/// in plain words, naming no path; a CP/M diskette is of kind DiskKind::kCpm, an image libdsk
/// does not recognise says so and how to name its format.
DecodedVolume DecodeThroughLibdsk(const std::string& path, const std::string& type,
                                  const DecodeScope& scope);

/// The volume of the image file open at `fd` (`size` bytes, at most kLargestLibdskImage), decoded
/// through libdsk as `type` (empty: found from the content) in a child process from a copy in
/// memory. Throws DriveError as above.
DecodedVolume DecodeImageThroughLibdsk(int fd, std::uint64_t size, const std::string& type);
/// The same for an image held in memory.
DecodedVolume DecodeImageThroughLibdsk(std::span<const std::uint8_t> image,
                                       const std::string& type);

/// The diskette in the floppy device `path`, decoded through libdsk's floppy driver in a child
/// process as far as `scope` asks. Throws DriveError as above.
DecodedVolume DecodeFloppyThroughLibdsk(const std::string& path, const DecodeScope& scope);

/// Whether `type` names a libdsk format of image files (`dsktrans -types`, less the drivers that
/// are no image file: the floppy drive, a remote libdsk and a folder taken as a disk).
bool IsImageType(const std::string& type);

/// Ends the reader child that decodes images held in memory for this thread, if it has one: for
/// a process about to end (a scan's worker), so that the child neither outlives it nor is left
/// for another process to reap.
void EndMemoryImageReader();

/// Removes the scratch folder of a libdsk read under way, if there is one: for a signal that
/// ends the interpreter (whose reader child is ended first) in the middle of the read.
void RemoveScratchFolder();

}  // namespace drives
