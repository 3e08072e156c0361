#pragma once
// quorvent-catalogue scan: every image, archived image, folder or device named becomes a disk of
// the catalogue. The images are read by a pool of worker processes made before anything else
// runs, one per core: each is single-threaded (so the libdsk reader may fork from it safely),
// reads and hashes its disks and records each in a transaction of its own, while this process
// hands out the work, shows the progress and, on a signal, ends the workers: every disk whose
// transaction ended is kept, and a half-recorded one is rolled back by SQLite.

#include <string>
#include <vector>

namespace catalogue {

struct ScanOptions {
  std::string catalogue;
  bool make_folder = false;         ///< the default place: its folder is made when missing
  std::vector<std::string> paths;   ///< image files, folders of them, archives, devices
  bool folders_are_drives = false;  ///< a folder named is one disk, not a folder of images
  bool full = false;                ///< read every image again, changed or not
  int workers = 0;                  ///< 0: one per core
};

/// Runs the scan; gives the exit status: 0, or 1 when any image could not be read. A signal
/// that ends the program ends the workers with it (the program's signal plan).
int RunScan(const ScanOptions& options);

}  // namespace catalogue
