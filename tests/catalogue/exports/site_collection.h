#pragma once
// A made-up diskette collection recorded straight into a catalogue, for the site's tests and
// benchmark: disks named DISK001 on, each with a README.TXT that every disk holds, a file of
// its own and, on every seventh disk, TREASURE.DAT; and, when asked, one hostile disk whose
// volume label holds control bytes and markup, and whose files are named "<script>.TXT" and,
// in their long name, "<script>alert(1)</script>.TXT".

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/store.h"

namespace catalogue::testing {

/// The disks that hold TREASURE.DAT: every seventh.
inline bool HoldsTreasure(int disk) { return disk % 7 == 0; }

/// The 11 stored bytes of the hostile disk's volume label: a bell, an escape sequence, markup.
inline const char kHostileLabel[] = "\x07<b>\x1b[2J&X\x01";

/// The long name of a file of the hostile disk.
inline const char kHostileLongName[] = "<script>alert(1)</script>.TXT";

inline FileRecord MadeFile(const std::string& name11, const std::string& contents) {
  FileRecord file;
  std::copy_n(name11.begin(), 11, file.name.begin());
  file.attributes = 0x20;
  file.size = static_cast<std::uint32_t>(contents.size());
  file.dos_date = (13 << 9) | (6 << 5) | 14;  // 1993-06-14
  file.dos_time = (9 << 11) | (12 << 5);
  file.hashes =
      HashBytes(std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
  return file;
}

/// Disk `number` of the collection.
inline DiskRecord MadeDisk(int number) {
  char label[16], own[16];
  std::snprintf(label, sizeof label, "DISK%03d    ", number);
  std::snprintf(own, sizeof own, "OWN%05dDAT", number);
  DiskRecord disk;
  disk.image = "/collection/disk" + std::to_string(number) + ".img";
  disk.kind = "image";
  disk.format = "raw";
  disk.file_size = 1474560;
  disk.root_label = std::string(label, 11);
  disk.bytes_per_sector = 512;
  disk.sectors_per_cluster = 1;
  disk.total_sectors = 2880;
  disk.sectors_per_track = 18;
  disk.heads = 2;
  disk.free_bytes = 1400000;
  disk.files.push_back(MadeFile("README  TXT", "Read me first.\r\n"));
  disk.files.push_back(MadeFile(own, "disk " + std::to_string(number)));
  if (HoldsTreasure(number)) disk.files.push_back(MadeFile("TREASUREDAT", "gold"));
  return disk;
}

inline DiskRecord HostileDisk() {
  DiskRecord disk = MadeDisk(0);
  disk.image = "/collection/hostile.img";
  disk.root_label = std::string(kHostileLabel, 11);
  disk.files.push_back(MadeFile("<script>TXT", "alert(1)"));
  disk.files.push_back(MadeFile("SCRIPT~1TXT", "alert(2)"));
  disk.files.back().long_name = kHostileLongName;
  return disk;
}

/// Records disks 1 to `count`, the last one hostile when asked.
inline void RecordCollection(Store& store, int count, bool hostile) {
  for (int number = 1; number <= count; ++number) {
    store.Record(hostile && number == count ? HostileDisk() : MadeDisk(number));
  }
}

}  // namespace catalogue::testing
