/*
 * Checks that a disk record survives being written as bytes and read back. A populated record, one
 * holding only a read failure and a default one each go through EncodeDisk and DecodeDisk and must
 * compare equal. The decoder takes its input as a view that it moves past the bytes it used, and a
 * refused message must leave that view where it was.
 */
#include "collection/disk_message.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace catalogue {
namespace {

DiskRecord FullDisk() {
  DiskRecord disk;
  disk.image = "/srv/floppies/games.zip";
  disk.member = "disk 2/GAME.IMD";
  disk.kind = "image";
  disk.format = "imd";
  // Larger than 32 bits can hold (4294967295), so a size narrowed on the way would come back
  // different.
  disk.file_size = 123456789012;
  disk.mtime_ns = -5;  // before the epoch
  disk.container = Hashes{0xDEADBEEF, {1, 2, 3}, {4, 5, 6}};
  disk.sector_sha1 = Sha1{9, 8, 7};
  disk.root_label = std::string("GAMES   \x82  ", 11);
  disk.boot_label = std::string("NO NAME    ");
  disk.serial = 0xFFFFFFFF;
  disk.oem = "MSDOS5.0";
  disk.media = 0xF0;
  disk.bytes_per_sector = 512;
  disk.sectors_per_cluster = 1;
  disk.total_sectors = 2880;
  disk.sectors_per_track = 18;
  disk.heads = 2;
  disk.free_bytes = 1457664;
  FileRecord folder;
  folder.name = {'S', 'U', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  folder.attributes = 0x10;
  folder.first_cluster = 2;
  folder.long_name = "Sub folder \xE2\x82\xAC";
  FileRecord file;
  file.name = {0xE5, 'O', 'O', ' ', ' ', ' ', ' ', ' ', 'E', 'X', 'E'};
  file.parent = 0;
  file.attributes = 0x20;
  file.size = 4000000000u;
  file.dos_date = 0xFFFF;
  file.dos_time = 0x1234;
  file.first_cluster = 70000;
  file.deleted = true;
  file.hashes = Hashes{1, {0xFF}, {0xEE}};
  disk.files = {folder, file};
  return disk;
}

TEST(DiskMessage, GivesBackEveryFieldAndTakesOnlyItsOwnBytes) {
  DiskRecord failed;
  failed.image = "/x/broken.img";
  failed.kind = "image";
  failed.failure = ReadFailure{"General failure reading drive A", "broken.img: damaged"};
  for (const DiskRecord& disk : {FullDisk(), failed, DiskRecord{}}) {
    std::string bytes;
    EncodeDisk(disk, bytes);
    // The extra bytes stand for whatever follows in a longer buffer; the decoder has to stop
    // exactly before them.
    bytes += "next";
    std::string_view rest = bytes;
    DiskRecord read;
    ASSERT_TRUE(DecodeDisk(rest, read));
    EXPECT_EQ(read, disk);
    EXPECT_EQ(rest, "next");
  }
}

TEST(DiskMessage, RefusesAMessageCutShortAnywhere) {
  std::string bytes;
  EncodeDisk(FullDisk(), bytes);
  // Stops one short of the full size, because the complete message is the one length that must
  // decode.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::string_view cut(bytes.data(), size);
    DiskRecord read;
    EXPECT_FALSE(DecodeDisk(cut, read)) << size;
    EXPECT_EQ(cut.size(), size);
  }
}

}  // namespace
}  // namespace catalogue
