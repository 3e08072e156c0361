#pragma once
// What a drive setting (QUORVENT_DRIVE_A, a path given to the catalogue) names: a folder, an
// image file or a device, an image of a format named before it (`jv3:games.jv3`), or a partition
// of a whole disk's image (`disk.img@1`).

#include <string>

namespace drives {

/// A drive setting taken apart.
struct DriveValue {
  std::string path;   ///< the file, folder or device
  std::string type;   ///< the libdsk format named before the path; empty: found from the content
  int partition = 0;  ///< the partition of an image file (1 to 4); 0: the whole file
};

/// Takes `value` apart: "TYPE:PATH" when TYPE names a libdsk image format, "PATH@N" when no file
/// of the whole name exists but PATH does, and N is 1 to 4; else the path as it stands.
DriveValue ParseDriveValue(const std::string& value);

/// What a drive setting names, once looked at: a folder, read as one, or an image file or a block
/// device, read as a diskette.
enum class ValueTarget { kFolder, kImage };

/// Looks at what `parsed` (taken from `value`) names. Throws DriveError (not ready, naming
/// `value`) when that is neither: nothing at all, or anything else (a FIFO, or a folder given a
/// format or a partition).
ValueTarget LookAtValue(const std::string& value, const DriveValue& parsed);

}  // namespace drives
