#pragma once
// Diskettes read through libdsk: images in the formats of the imaging tools (ImageDisk, TeleDisk,
// CopyQM, CPCEMU and extended DSK, and the rest libdsk reads), with the format found from the
// content, and a Linux floppy device through libdsk's floppy driver. Their sectors feed the same
// FAT reader as raw images do, with the geometry from the diskette's boot sector.
//
// libdsk's own parsers crash on some damaged images, so the drive reads through it in a child
// process (contained_read.h), from a private copy of the image: libdsk opens what it is given for
// writing, and an archived image must never change.

#include <cstdint>
#include <string>

#include "drives/drive.h"

namespace drives {

/// How long a read through libdsk may take: an image is read from memory at once, a real
/// diskette may need libdsk's retries on every sector read.
inline constexpr int kLibdskImageSeconds = 10;
inline constexpr int kLibdskFloppySeconds = 60;

/// The largest image that is taken for a diskette's; a 2.88 MB diskette in the most verbose
/// format stays far below it.
inline constexpr std::uint64_t kLargestLibdskImage = std::uint64_t{64} << 20;

/// Reads, in this process, the root of the DOS diskette that libdsk opens at `path` as `type`
/// (nullptr: the format found from the content, a headerless raw file refused). Throws DriveError
/// with a reason in plain words, naming no path.
RootDirectory ReadRootThroughLibdsk(const std::string& path, const char* type);

/// The root of the image file open at `fd` (`size` bytes, at most kLargestLibdskImage), read
/// through libdsk in a child process from a copy in memory. Throws DriveError as above.
RootDirectory ReadImageThroughLibdsk(int fd, std::uint64_t size);

/// The root of the diskette in the floppy device `path`, read through libdsk's floppy driver in a
/// child process. Throws DriveError as above.
RootDirectory ReadFloppyThroughLibdsk(const std::string& path);

}  // namespace drives
