#pragma once
// What a scan is asked to do: the catalogue, the paths named and how to read them.

#include <string>
#include <vector>

namespace catalogue {

/// The scan command's choices, as RunScan() and the walk that finds its jobs take them.
struct ScanOptions {
  std::string catalogue;
  bool make_folder = false;         ///< the default place: its folder is made when missing
  std::vector<std::string> paths;   ///< image files, folders of them, archives, devices
  bool folders_are_drives = false;  ///< a folder named is one disk, not a folder of images
  bool full = false;                ///< read every image again, changed or not
  int workers = 0;                  ///< 0: one per core
  bool verbose = false;             ///< name each file passed over as no image
};

}  // namespace catalogue
