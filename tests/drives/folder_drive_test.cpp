/*
 * Checks that a Linux folder reads as a diskette. The listing tests fill a temporary folder, pass
 * it through MakeFolderDrive and ReadRoot, and compare what FormatDirListing prints, so naming,
 * order, dates and free space are checked together. The free-space and time-stamp tests call
 * FolderFreeBytes and DosStampFor directly with fixed figures, so the host's disk does not matter.
 */
#include "drives/folder_drive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "drives/dir_listing.h"
#include "drives/drive.h"
#include "temp_folder.h"

namespace drives {
namespace {

using testing::TempFolder;

std::string ListingBody(const std::string& listing) {
  std::size_t start = 0;
  // Four lines come before the entries: a blank one, the volume, the directory and another blank
  // one.
  for (int i = 0; i < 4; ++i) start = listing.find("\r\n", start) + 2;
  return listing.substr(start);
}

TEST(FolderDrive, ListsAFolderAsADiskette) {
  TempFolder dir;
  dir.File("letter1.txt", 948);
  dir.File("Annual Report 1993.doc", 3000, 1993, 1, 2, 13, 5);
  dir.File("Annual Report 1994.doc", 10, 1994, 1, 2, 8, 0);
  dir.File("ANNUAL~1.DOC", 1, 1990, 5, 6, 0, 0);  // at midnight: the time is left out
  dir.File(".profile", 50);                       // dot files are hidden
  dir.Folder(".git");
  dir.Folder("Projects", 1992, 12, 24, 18, 30);
  RootDirectory root = MakeFolderDrive(dir.path())->ReadRoot();
  EXPECT_FALSE(root.label);
  // Entries follow the byte order of their Linux names, so capitals come before "letter1.txt".
  // Free space is 1457664 less each listed file rounded up to 512: 1024 + 3072 + 512 + 512 = 5120,
  // leaving 1452544. The hidden file and the folders take nothing off.
  EXPECT_EQ(ListingBody(FormatDirListing('A', root)),
            "ANNUAL~1 DOC        1   5-06-90\r\n"
            "ANNUAL~2 DOC     3000   1-02-93   1:05p\r\n"
            "ANNUAL~3 DOC       10   1-02-94   8:00a\r\n"
            "PROJECTS     <DIR>     12-24-92   6:30p\r\n"
            "LETTER1  TXT      948   6-14-93   9:12a\r\n"
            "        5 File(s)    1452544 bytes free\r\n");
}

TEST(FolderDrive, ListsALinkAsItsTargetOnlyWithinTheDrive) {
  TempFolder dir;
  dir.Folder("drive");
  dir.Folder("drive/sub");
  dir.File("drive/letter1.txt", 948);
  dir.File("drive/sub/notes.doc", 20, 1994, 3, 4, 10, 0);
  dir.File("passwd", 1430);
  const std::filesystem::path drive = dir / "drive";
  std::filesystem::create_symlink("letter1.txt", drive / "copy.txt");
  std::filesystem::create_symlink(drive / "sub/notes.doc", drive / "notes.doc");
  // Climbs out through "sub": the text starts inside the drive, but the target is the passwd
  // beside it, so the link must stay unlisted.
  std::filesystem::create_symlink("sub/../../passwd", drive / "passwd");
  std::filesystem::create_symlink(dir / "passwd", drive / "passwd2");
  std::filesystem::create_symlink("/", drive / "system");
  std::filesystem::create_symlink("missing", drive / "broken");
  std::filesystem::create_symlink("loop", drive / "loop");
  dir.Folder("drive/sub");  // stamped again: the file made in it changed its time
  RootDirectory root = MakeFolderDrive(drive.string())->ReadRoot();
  // A listed link costs as much as its target: 1024 + 1024 + 512 = 2560 off 1457664. The file
  // inside "sub" is not counted.
  EXPECT_EQ(ListingBody(FormatDirListing('A', root)),
            "COPY     TXT      948   6-14-93   9:12a\r\n"
            "LETTER1  TXT      948   6-14-93   9:12a\r\n"
            "NOTES    DOC       20   3-04-94  10:00a\r\n"
            "SUB          <DIR>      6-14-93   9:12a\r\n"
            "        4 File(s)    1455104 bytes free\r\n");
}

// A folder holding just a hidden file still reports the full free space.
TEST(FolderDrive, EmptyFolderHasNothingToList) {
  TempFolder dir;
  dir.File(".hidden", 10);
  RootDirectory root = MakeFolderDrive(dir.path())->ReadRoot();
  EXPECT_EQ(CountListed(root), 0u);
  EXPECT_EQ(root.free_bytes, kDisketteFreeBytes);
}

TEST(FolderDrive, MissingFolderIsNotReady) {
  TempFolder dir;
  try {
    MakeFolderDrive(dir / "gone")->ReadRoot();
    FAIL() << "no error";
  } catch (const DriveError& error) {
    EXPECT_EQ(error.failure(), DriveFailure::kNotReady);
  }
}

// Sizes round up to 512-byte clusters, so 0 takes none and 513 takes 1024. A file system of up to
// 2949120 bytes reports its own free space and the sizes are ignored; one byte more and the folder
// counts as a diskette.
TEST(FolderDrive, FreeSpaceIsTheDisketteTheFolderStandsFor) {
  const std::uint64_t big = 100'000'000'000ull;
  const struct {
    std::uint64_t fs_bytes;
    std::uint64_t fs_free;
    std::vector<std::uint64_t> sizes;
    std::uint64_t expected;
  } cases[] = {
      {big, 5000, {}, 1457664},
      {big, 5000, {0, 1, 512, 513}, 1457664 - 512 - 512 - 1024},
      {big, 5000, {1457664}, 0},
      {big, 5000, {1457664, 1}, 0},  // more than a diskette holds: never below 0
      {big, 5000, {4'000'000'000ull}, 0},
      {2949120, 12345, {1000}, 12345},  // a mounted diskette: its own free space
      {1474560, 0, {}, 0},
      {2949121, 12345, {}, 1457664},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderFreeBytes(c.fs_bytes, c.fs_free, c.sizes), c.expected)
        << c.fs_bytes << " " << c.sizes.size();
  }
}

TEST(FolderDrive, StampsLocalTimesAsFatDoes) {
  std::tm local{};
  local.tm_year = 93, local.tm_mon = 5, local.tm_mday = 14, local.tm_hour = 23;
  // With -1, mktime works out daylight saving itself, so the hour holds in any time zone.
  local.tm_min = 59, local.tm_sec = 59, local.tm_isdst = -1;
  DosStamp stamp = DosStampFor(std::mktime(&local));
  EXPECT_EQ(stamp.date, (13 << 9) | (6 << 5) | 14);
  // FAT keeps seconds in steps of two, so 59 is stored as 29.
  EXPECT_EQ(stamp.time, (23 << 11) | (59 << 5) | 29);
  // Before 1980 FAT has no date: the earliest one, at midnight.
  DosStamp early = DosStampFor(0);
  EXPECT_EQ(early.date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(early.time, 0);
}

}  // namespace
}  // namespace drives
