/*
 * Reduces a whole volume to what DIR lists, copying in volume order just the entries whose
 * directory is the root itself.
 */
#include "drives/drive.h"

namespace drives {

RootDirectory RootOf(const Volume& volume) {
  RootDirectory root;
  root.label = volume.root_label;
  root.free_bytes = volume.free_bytes;
  for (const VolumeEntry& entry : volume.entries) {
    if (entry.directory != "\\") continue;
    root.entries.push_back(DirEntry{entry.name, entry.extension, entry.attributes, entry.size,
                                    entry.dos_date, entry.dos_time});
  }
  return root;
}

}  // namespace drives
