#pragma once
// One unit of a scan: an image file, an archive of images, or a folder or device read as a
// drive, brought into the catalogue. Rescanning skips what is unchanged (size, time and the
// container's hash), replaces a changed disk in place and forgets an archive's members that are
// gone, so a disk is never kept twice.

#include <string>

namespace catalogue {

class Store;

enum class JobKind { kImage, kArchive, kFolder, kDevice };

struct ScanJob {
  std::string path;  ///< absolute
  JobKind kind = JobKind::kImage;
};

/// What became of a job.
struct JobOutcome {
  int recorded = 0;    ///< disks written (new or changed)
  int unchanged = 0;   ///< disks found as they were
  int failed = 0;      ///< disks that could not be read (recorded with their reason)
  std::string reason;  ///< the first failure's reason
};

/// Brings `job` into `store`; `full` reads and compares even an image whose size and time are
/// unchanged. A failure to read is recorded, not thrown; StoreError is thrown when the catalogue
/// cannot be written.
JobOutcome RunScanJob(Store& store, const ScanJob& job, bool full);

}  // namespace catalogue
