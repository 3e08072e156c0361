#pragma once
// The folder of a scan's own in the temporary folder ("quorvent-scan-XXXXXX") where its workers'
// readers keep what they put aside for a moment (libdsk's scratch folders). It is removed when
// the scan ends, however it ends: with the scan, by RemoveScanScratch() when a signal ends it,
// and, when the scan was killed outright (SIGKILL, a crash, a power cut), by the next scan,
// which sweeps every such folder whose scan is gone. A scan holds a lock on its folder for as
// long as it runs: a folder whose lock is free, and that says it was locked, is no live scan's.

#include <optional>
#include <string>

#include "process/owned_fd.h"

namespace catalogue {

class ScanScratch {
 public:
  /// Makes this scan's own folder, locked, as the workers' TMPDIR. Without one (a temporary folder
  /// that cannot be written) the readers use the usual place.
  ScanScratch();
  /// Removes the folder and gives TMPDIR back.
  ~ScanScratch();
  ScanScratch(const ScanScratch&) = delete;
  ScanScratch& operator=(const ScanScratch&) = delete;

  /// The temporary folder the scan's folder is made in, where SweepScanScratch() looks (TMPDIR
  /// names the scan's own folder meanwhile).
  const std::string& temporary() const { return temporary_; }

 private:
  std::optional<std::string> was_;  ///< TMPDIR before
  std::string temporary_;
  process::OwnedFd lock_;  ///< the folder, open and locked
};

/// Removes what a scan under way keeps on the disk for its workers: for a signal that ends the
/// scan (its workers ended first).
void RemoveScanScratch();

/// Removes the folders of scans that are gone in `temporary` (the temporary folder when empty),
/// as every scan does first; gives how many.
int SweepScanScratch(std::string temporary = {});

}  // namespace catalogue
