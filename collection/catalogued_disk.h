#pragma once
// A catalogued disk read again from where the scan found it, for the commands that copy its
// files or sectors out: the image file, its member inside an archive, or the folder or device.

#include <string>

#include "drives/disk.h"

namespace catalogue {

struct DiskRecord;

/// Reads the disk that `record` stands for as it is now (it may have changed since its scan).
/// Throws StoreError, in plain words naming the disk, when it is gone or cannot be read.
drives::Disk ReadCataloguedDisk(const DiskRecord& record);

}  // namespace catalogue
