// What DIR lists of a disk the catalogue holds, and finding its folders: apart from reading
// disks, so that the commands that only show what the catalogue holds link no reader.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/names.h"
#include "drives/dir_listing.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "drives/volume.h"

namespace catalogue {

// Passes -1, the parent value that entries of the root carry; FolderOf() then adds no "." or ".."
// pair.
drives::RootDirectory RootOf(const DiskRecord& disk) { return FolderOf(disk, -1); }

// One pass over disk.files picks the entries whose parent is `folder`, so they keep their on-disk
// order. The label and free bytes belong to the whole disk and are the same for every folder.
drives::RootDirectory FolderOf(const DiskRecord& disk, int folder) {
  drives::RootDirectory root;
  root.label = disk.root_label;
  root.free_bytes = disk.free_bytes;
  auto listed = [](const FileRecord& file) {
    drives::DirEntry entry;
    // The stored bytes as DIR lists them, so that the kept listing is the interpreter's.
    std::tie(entry.name, entry.extension) = drives::ListedName(file.name, false);
    entry.attributes = file.attributes;
    entry.size = file.size;
    entry.dos_date = file.dos_date;
    entry.dos_time = file.dos_time;
    return entry;
  };
  // The root (-1) has no dot entries; the sign is tested before the cast, which would turn -1 into
  // a huge index.
  if (folder >= 0 && static_cast<std::size_t>(folder) < disk.files.size()) {
    for (const char* dots : {".", ".."}) {
      drives::DirEntry entry = listed(disk.files[static_cast<std::size_t>(folder)]);
      entry.name = dots;
      entry.extension.clear();
      entry.size = 0;
      root.entries.push_back(entry);
    }
  }
  for (const FileRecord& file : disk.files) {
    if (file.parent != folder || file.deleted) continue;
    if (file.attributes == 0x0F || (file.attributes & drives::kVolumeLabel)) continue;
    root.entries.push_back(listed(file));
  }
  return root;
}

std::string DirListing(const DiskRecord& disk, int folder) {
  std::string path;
  // Climbs from the folder to the root, putting each name in front: for SUB inside GAMES the path
  // is "SUB", then "GAMES\SUB". It ends because a directory stands before what it holds, so each
  // parent index is smaller than the last. For the root the path stays empty.
  for (int at = folder; at >= 0 && static_cast<std::size_t>(at) < disk.files.size();) {
    const FileRecord& file = disk.files[static_cast<std::size_t>(at)];
    const auto [name, extension] = drives::ListedName(file.name, false);
    path = name + (extension.empty() ? "" : "." + extension) + (path.empty() ? "" : "\\" + path);
    at = file.parent;
  }
  return drives::FormatDirListing('A', FolderOf(disk, folder), "*.*", path);
}

// Goes down one part at a time, each searched only among the children of the folder found before
// it. A path without parts gives -1, the root.
std::optional<int> FindFolder(const DiskRecord& disk, std::string_view path) {
  std::optional<drives::DosPath> parts = drives::ParseDosPath(path);
  if (!parts) return std::nullopt;
  int folder = -1;
  for (const std::string& part : parts->parts) {
    const std::string wanted = FoldCase(part);
    std::optional<int> found;
    for (std::size_t i = 0; i < disk.files.size() && !found; ++i) {
      const FileRecord& file = disk.files[i];
      // Only a live directory can match, so a path that leads through a plain file finds nothing.
      if (file.parent != folder || file.deleted || !(file.attributes & drives::kDirectory) ||
          (file.attributes & drives::kVolumeLabel)) {
        continue;
      }
      if (SearchKey(file.name, false) == wanted ||
          (!file.long_name.empty() && FoldCase(file.long_name) == wanted)) {
        found = static_cast<int>(i);
      }
    }
    if (!found) return std::nullopt;
    folder = *found;
  }
  return folder;
}

}  // namespace catalogue
