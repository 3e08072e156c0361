#pragma once
// Recording a drive the interpreter has listed, so that a session of key 1 builds the catalogue
// as a side effect. Nothing here may change what DIR printed: every failure is a note on
// standard error.

#include <string>

#include "drives/drive.h"

namespace catalogue {

/// Records the disk that the drive setting `value` names (a folder, an image file, a device,
/// TYPE:PATH, PATH@N) into the catalogue at `catalogue`. An image file or a folder is read
/// whole, with its hashes; a device, which a real diskette makes slow to read again, is
/// recorded from `listed`, the root that DIR read (a scan of it later reads it whole). Gives a
/// note for standard error when it could not (empty when it could): the catalogue is refused,
/// cannot be written, or the drive could not be read again.
std::string RecordDrive(const std::string& catalogue, const std::string& value,
                        const drives::RootDirectory& listed);

}  // namespace catalogue
