// The FAT reader on volumes built byte by byte: every entry kind of a root directory, free space
// from FAT12 and FAT16 tables, and boot sectors that lie.

#include "drives/fat_volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drives/dir_listing.h"

namespace drives {
namespace {

/// A FAT12 or FAT16 volume made in memory: the boot parameters, zeroed FATs and root.
struct Volume {
  std::uint16_t bytes_per_sector = 512;
  std::uint8_t sectors_per_cluster = 1;
  std::uint16_t reserved = 1;
  std::uint8_t fats = 2;
  std::uint16_t root_entries = 16;
  std::uint32_t total_sectors = 64;
  std::uint16_t sectors_per_fat = 1;
  std::vector<std::uint8_t> bytes;

  /// Lays out the volume from the figures above.
  Volume& Build() {
    bytes.assign(static_cast<std::size_t>(total_sectors) * bytes_per_sector, 0);
    Set16(0x0B, bytes_per_sector);
    bytes[0x0D] = sectors_per_cluster;
    Set16(0x0E, reserved);
    bytes[0x10] = fats;
    Set16(0x11, root_entries);
    if (total_sectors < 0x10000) {
      Set16(0x13, static_cast<std::uint16_t>(total_sectors));
    } else {
      Set32(0x20, total_sectors);
    }
    bytes[0x15] = 0xF8;
    Set16(0x16, sectors_per_fat);
    if (bytes_per_sector >= 512) Set16(0x1FE, 0xAA55);
    return *this;
  }
  void Set16(std::size_t at, std::uint16_t v) {
    bytes[at] = v & 0xFF;
    bytes[at + 1] = v >> 8;
  }
  void Set32(std::size_t at, std::uint32_t v) {
    Set16(at, v & 0xFFFF);
    Set16(at + 2, v >> 16);
  }
  std::size_t RootOffset() const {
    return (reserved + static_cast<std::size_t>(fats) * sectors_per_fat) * bytes_per_sector;
  }
  /// Root entry `index`: `name11` is the 8 + 3 name field, padded by the caller.
  void Entry(std::size_t index, std::string_view name11, std::uint8_t attributes,
             std::uint16_t time = 0, std::uint16_t date = 0, std::uint32_t size = 0) {
    std::size_t at = RootOffset() + index * 32;
    std::memcpy(&bytes[at], name11.data(), 11);
    bytes[at + 0x0B] = attributes;
    Set16(at + 0x16, time);
    Set16(at + 0x18, date);
    Set32(at + 0x1C, size);
  }
  /// Sets cluster `n`'s entry in the first FAT.
  void Fat(std::uint32_t n, std::uint16_t value, bool fat16) {
    std::size_t fat = static_cast<std::size_t>(reserved) * bytes_per_sector;
    if (fat16) return Set16(fat + 2 * n, value);
    std::size_t at = fat + n + n / 2;
    std::uint16_t old = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    Set16(at, (n & 1) ? static_cast<std::uint16_t>((old & 0x000F) | value << 4)
                      : static_cast<std::uint16_t>((old & 0xF000) | (value & 0x0FFF)));
  }
  RootDirectory Read() const {
    MemorySource source(bytes);
    return ReadFatRoot(source);
  }
};

TEST(FatVolume, ReadsEveryKindOfRootEntryAsDirShowsThem) {
  Volume v;
  v.Build();
  const std::uint16_t kDate = (13 << 9) | (6 << 5) | 14, kTime = (9 << 11) | (12 << 5);
  v.Entry(0, "MY DISK    ", kVolumeLabel | kArchive);
  v.Entry(1, std::string_view("\x41h\0e\0l\0l\0o\0", 11), 0x0F);  // a long-name slot
  v.Entry(2, "HELLO   TXT", kArchive, kTime, kDate, 948);
  v.Entry(3,
          "\xE5"
          "ELETED TXT",
          kArchive, kTime, kDate, 10);
  v.Entry(4, "\x05SCAPE  TXT", kArchive, kTime, kDate, 1);
  v.Entry(5, "SECRET  DAT", kHidden, kTime, kDate, 2);
  v.Entry(6, "IO      SYS", kSystem | kReadOnly, kTime, kDate, 3);
  v.Entry(7, "SUB        ", kDirectory, (17 << 11) | (45 << 5), (27 << 9) | (12 << 5) | 25);
  v.Entry(8, "A\rB\x1A    \n  ", kArchive, 0, kDate, 5);
  v.Entry(9, "OTHER      ", kVolumeLabel);  // only the first label counts
  v.Entry(10, "NODATE     ", kArchive, kTime, 0, 6);
  // Entry 11 stays zero: the end marker. What follows it is not read.
  v.Entry(12, "AFTER   TXT", kArchive, kTime, kDate, 7);

  RootDirectory root = v.Read();
  ASSERT_TRUE(root.label.has_value());
  EXPECT_EQ(*root.label, "MY DISK    ");
  std::vector<std::string> names;
  for (const DirEntry& e : root.entries) names.push_back(e.name + "." + e.extension);
  EXPECT_EQ(names, (std::vector<std::string>{"HELLO.TXT", "\xE5SCAPE.TXT", "SECRET.DAT", "IO.SYS",
                                             "SUB.", "A_B_._", "NODATE."}));
  EXPECT_EQ(root.entries[3].attributes, kSystem | kReadOnly);
  EXPECT_EQ(root.free_bytes, 60u * 512);

  EXPECT_EQ(FormatDirListing('A', root),
            "\r\n"
            " Volume in drive A is MY DISK    \r\n"
            " Directory of  A:\\\r\n"
            "\r\n"
            "HELLO    TXT      948   6-14-93   9:12a\r\n"
            "\xE5SCAPE   TXT        1   6-14-93   9:12a\r\n"
            "SUB          <DIR>     12-25-07   5:45p\r\n"
            "A_B_     _          5   6-14-93\r\n"
            "NODATE              6\r\n"
            "        5 File(s)      30720 bytes free\r\n");
}

TEST(FatVolume, ReadsARootWithoutEndMarkerUpToItsLastSlotOnly) {
  Volume v;
  v.Build();
  for (std::size_t i = 0; i < 16; ++i) v.Entry(i, "FILE" + std::to_string(10 + i) + "  TXT", 0);
  // The first data sector looks like more entries; it is not part of the root.
  std::memcpy(&v.bytes[v.RootOffset() + 512], "STRAY   TXT", 11);
  RootDirectory root = v.Read();
  ASSERT_EQ(root.entries.size(), 16u);
  EXPECT_EQ(root.entries.back().name, "FILE25");
  EXPECT_FALSE(root.label.has_value());
}

TEST(FatVolume, CountsFreeClustersOnlyAmongRealClusters) {
  // FAT12: 60 clusters (2..61) in a FAT sector that has room for 341 entries.
  Volume small;
  small.Build();
  small.Fat(0, 0xFF8, false), small.Fat(1, 0xFFF, false);
  small.Fat(2, 3, false), small.Fat(3, 0xFFF, false);     // a chain over an even and an odd entry
  small.Fat(10, 0xFF7, false);                            // bad
  small.Fat(61, 0xFFF, false);                            // the last cluster
  small.Fat(62, 0xFFF, false), small.Fat(300, 5, false);  // past the last: no cluster at all
  EXPECT_EQ(small.Read().free_bytes, (60u - 4) * 512);

  // FAT16 with 128-byte sectors: 4090 clusters.
  Volume big;
  big.bytes_per_sector = 128;
  big.fats = 1;
  big.root_entries = 4;
  big.sectors_per_fat = 64;
  big.total_sectors = 66 + 4090;
  big.Build();
  big.Fat(2, 0xFFFF, true), big.Fat(4091, 0xFFF8, true), big.Fat(3000, 0xFFF7, true);
  RootDirectory root = big.Read();
  EXPECT_EQ(root.free_bytes, (4090u - 3) * 128);
  EXPECT_TRUE(root.entries.empty());
}

TEST(FatVolume, AcceptsTheLargestSectorsAndAPaddedImage) {
  Volume v;
  v.bytes_per_sector = 4096;
  v.sectors_per_cluster = 2;
  v.Build();
  v.Entry(0, "BIG     BIN", 0, 0, 0, 4096);
  v.bytes.resize(v.bytes.size() + 10000, 0xF6);  // more than the boot sector claims is harmless
  RootDirectory root = v.Read();
  EXPECT_EQ(root.free_bytes, ((64u - 4) / 2) * 8192);
  ASSERT_EQ(root.entries.size(), 1u);
  EXPECT_EQ(root.entries[0].size, 4096u);
}

TEST(FatVolume, RefusesBootSectorsThatMakeNoSense) {
  const struct Case {
    const char* why;
    std::size_t at;
    int width;  // 1, 2 or 4 bytes
    std::uint32_t value;
  } cases[] = {
      {"no bytes per sector", 0x0B, 2, 0},
      {"bytes per sector not a power of two", 0x0B, 2, 384},
      {"sectors below 128 bytes", 0x0B, 2, 64},
      {"sectors above 4096 bytes", 0x0B, 2, 8192},
      {"no sectors per cluster", 0x0D, 1, 0},
      {"sectors per cluster not a power of two", 0x0D, 1, 3},
      {"no reserved sector", 0x0E, 2, 0},
      {"no FAT", 0x10, 1, 0},
      {"five FATs", 0x10, 1, 5},
      {"no root entries", 0x11, 2, 0},
      {"no total sectors", 0x13, 2, 0},
      {"one sector more than the file holds", 0x13, 2, 65},
      {"media byte of no diskette", 0x15, 1, 0x12},
      {"no sectors per FAT", 0x16, 2, 0},
      {"FATs past the end", 0x0E, 2, 60000},
      {"root entries past the end", 0x11, 2, 0xFFFF},
  };
  for (const Case& c : cases) {
    Volume v;
    v.Build();
    if (c.width == 1) v.bytes[c.at] = static_cast<std::uint8_t>(c.value);
    if (c.width == 2) v.Set16(c.at, static_cast<std::uint16_t>(c.value));
    if (c.width == 4) v.Set32(c.at, c.value);
    try {
      v.Read();
      ADD_FAILURE() << c.why << ": read";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.failure(), DriveFailure::kGeneralFailure) << c.why;
    }
  }
}

TEST(FatVolume, RefusesFat32AndFatsTooSmallAndVolumesTooShortForTheirClaims) {
  Volume fat32;
  fat32.Build();
  fat32.Set16(0x13, 0);
  fat32.Set32(0x20, 70000);  // about 69400 clusters: no FAT12/FAT16 volume has that many
  fat32.Set16(0x16, 300);
  EXPECT_THROW(fat32.Read(), DriveError);

  Volume small_fat;  // 396 clusters, but one FAT sector has entries for 339 only
  small_fat.total_sectors = 400;
  small_fat.Build();
  EXPECT_THROW(small_fat.Read(), DriveError);

  Volume cut;
  cut.Build();
  for (std::size_t keep : {0, 1, 127, 128, 511, 512, 64 * 512 - 1}) {
    MemorySource source(std::span<const std::uint8_t>(cut.bytes).first(keep));
    EXPECT_THROW(ReadFatRoot(source), DriveError) << keep << " bytes";
  }
}

TEST(FatVolume, ReadsTotalSectorsFromTheLongFieldWhenTheShortIsZero) {
  Volume v;
  v.Build();
  v.Set16(0x13, 0);
  v.Set32(0x20, 64);
  EXPECT_EQ(v.Read().free_bytes, 60u * 512);
  v.Set32(0x20, 65);
  EXPECT_THROW(v.Read(), DriveError);
}

}  // namespace
}  // namespace drives
