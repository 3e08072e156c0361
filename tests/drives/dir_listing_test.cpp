/*
 * Checks the text of a DOS directory listing piece by piece, then as a whole. Entries are built by
 * hand with packed dates and times, so no disk or drive is involved and the expected lines can be
 * compared byte for byte. Entry lines and the summary line are tested alone first, then joined
 * under the headers, where hidden, system and label entries must drop out. Pattern matching and
 * the breaking of error reasons into lines are separate checks that share no state with the rest.
 */
#include "drives/dir_listing.h"

#include <gtest/gtest.h>

namespace drives {
namespace {

// Packs a date the way a FAT entry stores it: years since 1980 from bit 9, the month from bit 5,
// the day below. 14 June 1993 gives 13 << 9 | 6 << 5 | 14 = 6862. Nothing is range-checked, so
// years must lie within 1980 to 2107.
std::uint16_t Date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// Seconds are kept in steps of two, so 58 is stored as 29. Exact midnight packs to 0, which the
// listing takes for no time at all; a row that should show 12 a.m. needs at least a minute, as
// LATE has.
std::uint16_t Time(int hour, int minute, int second = 0) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// The size is right-aligned in nine columns. Nine digits therefore touch the extension, as in
// EVENING, and ten push the date one column to the right, as in ODD.
TEST(DirListing, FormatsEntryLinesAsDos) {
  const struct {
    DirEntry entry;
    const char* expected;
  } cases[] = {
      {{"LETTER1", "TXT", kArchive, 948, Date(1993, 6, 14), Time(9, 12)},
       "LETTER1  TXT      948   6-14-93   9:12a"},
      {{"PRINTER", "DRV", 0, 25307, Date(1987, 3, 17), Time(12, 0)},
       "PRINTER  DRV    25307   3-17-87  12:00p"},
      {{"LATE", "", kReadOnly, 0, Date(2023, 10, 20), Time(0, 30, 58)},
       "LATE                0  10-20-23  12:30a"},
      {{"EVENING", "LOG", 0, 999999999, Date(2000, 12, 31), Time(23, 59)},
       "EVENING  LOG999999999  12-31-00  11:59p"},
      {{"SUB", "", kDirectory, 0, Date(1991, 1, 2), Time(13, 5)},
       "SUB          <DIR>      1-02-91   1:05p"},
      // A time of 0 is left out, a date of 0 takes the time with it.
      {{"MIDNIGHT", "TXT", 0, 5, Date(1992, 2, 29), 0}, "MIDNIGHT TXT        5   2-29-92"},
      {{"NODATE", "TXT", 0, 5, 0, Time(10, 0)}, "NODATE   TXT        5"},
      {{"ODD", "X", 0, 4000000000u, Date(1990, 1, 1), Time(1, 1)},
       "ODD      X  4000000000   1-01-90   1:01a"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatEntryLine(c.entry), c.expected) << c.entry.name;
}

// What the label takes from the summary: the item (leading blanks gone), its first 10 bytes for
// the count and its bytes from the 14th on for the free space.
TEST(DirListing, SummaryKeepsCountAndFreeSpaceWholeForTheLabel) {
  const struct {
    std::uint64_t count;
    std::uint64_t free;
  } cases[] = {{0, 0},         {1, 1457664}, {9, 2931712}, {999, 2931712},
               {999, 2949120}, {1, 2949120}, {100, 0},     {22, 9216}};
  for (const auto& c : cases) {
    std::string line = FormatSummaryLine(c.count, c.free);
    // The widths are 9 for the count, 8 for " File(s)", 11 for the free bytes and 11 for " bytes
    // free".
    ASSERT_EQ(line.size(), 9u + 8u + 11u + 11u);
    std::string item = line.substr(line.find_first_not_of(' '));
    std::string head = item.substr(0, 10);
    // The tightest row is one file with 1457664 bytes free: its item starts at the count, the free
    // field covers offsets 9 to 19, and the seven digits begin exactly at offset 13. A narrower
    // free field would cut off the first digit.
    std::string tail = item.size() >= 14 ? item.substr(13) : "";
    EXPECT_EQ(head.substr(0, head.find(' ')), std::to_string(c.count)) << line;
    EXPECT_LE(tail.size(), 32u) << line;
    EXPECT_EQ(tail.substr(tail.find_first_not_of(' ')), std::to_string(c.free) + " bytes free")
        << line;
  }
  EXPECT_EQ(FormatSummaryLine(22, 9216), "       22 File(s)       9216 bytes free");
}

TEST(DirListing, WritesHeadersEntriesInOrderAndSummaryWithCrLf) {
  RootDirectory root;
  root.label = "BACKUP  93 ";
  root.free_bytes = 1456640;
  root.entries = {
      {"ZEBRA", "TXT", kArchive, 12, Date(1993, 6, 14), Time(9, 12)},
      {"HIDDEN", "SYS", kHidden, 100, Date(1993, 6, 14), Time(9, 12)},
      {"IO", "SYS", kSystem | kReadOnly, 100, Date(1993, 6, 14), Time(9, 12)},
      {"BACKUP93", "", kVolumeLabel, 0, Date(1993, 6, 14), Time(9, 12)},
      {"APPLE", "", kDirectory, 0, Date(1993, 6, 1), Time(20, 0)},
  };
  // ZEBRA and the folder APPLE count; the hidden, system and label entries do not. The listing
  // keeps the order of the entries, so ZEBRA stays ahead of APPLE.
  EXPECT_EQ(CountListed(root), 2u);
  EXPECT_EQ(FormatDirListing('B', root),
            "\r\n"
            " Volume in drive B is BACKUP  93 \r\n"
            " Directory of  B:\\\r\n"
            "\r\n"
            "ZEBRA    TXT       12   6-14-93   9:12a\r\n"
            "APPLE        <DIR>      6-01-93   8:00p\r\n"
            "        2 File(s)    1456640 bytes free\r\n");
}

TEST(DirListing, NothingToListGivesTheFourHeaderLinesAlone) {
  RootDirectory root;
  // The root is not empty here: a single hidden entry must still leave out the summary line.
  root.entries = {{"SECRET", "", kHidden, 1, 0, 0}};
  EXPECT_EQ(CountListed(root), 0u);
  EXPECT_EQ(FormatDirListing('A', root),
            "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n\r\n");
}

TEST(DirListing, MatchesPatternsAsDosDir) {
  DirEntry letter{"LETTER1", "TXT"};
  DirEntry bare{"README", ""};
  const struct {
    const DirEntry* entry;
    const char* pattern;
    bool expected;
  } cases[] = {
      {&letter, "*.*", true},           {&letter, "", true},          {&letter, "*.TXT", true},
      {&letter, "letter?.txt", true},   {&letter, "LETTER1", true},   {&letter, "LETTER", false},
      {&letter, "LET*", true},          {&letter, "LETTER1.", false}, {&letter, "*.DOC", false},
      {&letter, "LETTER2.*", false},    {&bare, "README.", true},     {&bare, "*.", true},
      {&bare, "README.?", true},        {&bare, "READ", false},       {&bare, "*", true},
      {&letter, "LETTER1X.TXT", false},
  };
  // A pattern without a dot accepts any extension, so LETTER1 matches LETTER1.TXT, while a
  // trailing dot asks for an empty one, so "LETTER1." does not. A question mark may also stand for
  // no character, as "README.?" shows.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(*c.entry, c.pattern), c.expected)
        << c.entry->name << "." << c.entry->extension << " vs " << c.pattern;
  }
}

TEST(DirListing, BreaksAReasonSoThatEveryLineStandsBesideTheMenuPanel) {
  const std::string long_path = "/home/archivist/collection/1987/" + std::string(30, 'x') + ".td0";
  const struct {
    const char* name;
    std::string reason;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", "QUORVENT_DRIVE_B is not set", {"QUORVENT_DRIVE_B is not set"}},
      {"exactly 45",
       "disk.img: FAT32 is not a diskette file system",
       {"disk.img: FAT32 is not a diskette file system"}},
      {"path on a line of its own",
       "/media/floppy/games.td0: not a disk image libdsk knows",
       {"/media/floppy/games.td0:", "not a disk image libdsk knows"}},
      {"long words broken at blanks",
       "a.img: not a readable FAT12/FAT16 volume: shorter than its boot sector says",
       {"a.img:", "not a readable FAT12/FAT16 volume: shorter", "than its boot sector says"}},
      {"a path wider than the line",
       long_path + ": not a disk image libdsk knows",
       {long_path.substr(0, 45), long_path.substr(45) + ":", "not a disk image libdsk knows"}},
  };
  for (const auto& c : cases) {
    // Lines hold at most 45 characters. The leading path gets its own line only when the whole
    // reason is too long, and a later colon forces no break. The long path has 66 characters and
    // no blanks, so it is cut after 45, leaving 21 and the colon.
    EXPECT_EQ(ReasonLines(c.reason), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace drives
