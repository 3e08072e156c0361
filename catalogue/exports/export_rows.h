#pragma once
// What the exports share: every file of every disk with its path, disk by disk, and the hashes
// as the exports write them. Each export is a function of its own file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/shelf.h"
#include "collection/store.h"

namespace catalogue {

/// One exported file with its disk.
struct Row {
  DiskSummary disk;
  std::string path;       // "\DIR\NAME.EXT"
  std::string long_path;  // the same with each long name in place of its 8.3 name
  const FileRecord* file;
  const Shelf* shelf;  // where the disk is kept and its tags
};

/// Every file of every disk (directories, labels and, unless asked for, deleted entries left
/// out), disk by disk in on-disk order. `visit` is called once per disk with its rows.
template <typename Visit>
void EachDisk(Store& store, bool deleted, Visit visit) {
  for (const DiskSummary& summary : store.AllDisks()) {
    DiskRecord disk = store.Load(summary.id);
    const Shelf shelf = ShelfOf(store.db(), summary.id);
    const std::vector<std::string> paths = EntryPaths(disk);
    const std::vector<std::string> long_paths = EntryPaths(disk, true);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < disk.files.size(); ++i) {
      const FileRecord& file = disk.files[i];
      if (!IsPlainFile(file)) continue;
      if (file.deleted && !deleted) continue;
      rows.push_back({summary, paths[i], long_paths[i], &file, &shelf});
    }
    visit(summary, disk, rows);
  }
}

/// A hash of `hashes` in hex: 0 its CRC32, 1 its MD5, 2 its SHA-1; empty when there are none.
inline std::string HashField(const std::optional<Hashes>& hashes, int which) {
  if (!hashes) return "";
  return which == 0 ? HexCrc(hashes->crc32) : which == 1 ? Hex(hashes->md5) : Hex(hashes->sha1);
}

/// Every file with its disk as CSV: a header line, then a row per file (CRLF line ends).
void ExportCsv(Store& store, bool deleted);

/// Every file with its disk as JSON lines: an object per file, one a line.
void ExportJsonLines(Store& store, bool deleted);

class XmlOut;

/// Starts a Logiqx DAT in `xml`: its DOCTYPE, <datafile> and the <header> naming it.
void StartDat(XmlOut& xml, const std::string& name, const std::string& description);

/// Writes a <rom> of a DAT: `hashes` when known, `size` when not negative, `date` when not empty.
void WriteRom(XmlOut& xml, const std::string& name, std::int64_t size,
              const std::optional<Hashes>& hashes, const std::string& date = "");

/// A Logiqx DAT of every disk: a game per disk and a rom per file (`images`: its image file as
/// the one rom, a disk that could not be read left out and named on standard error). Gives
/// the exit status.
int ExportDat(Store& store, bool deleted, bool images);

/// DFXML (the 2.0.0 schema): a disk image object per disk with its volume and a file object per
/// file.
void ExportDfxml(Store& store, bool deleted);

}  // namespace catalogue
