// The kinds of archived diskette that collections hold and the drive once turned away, each
// against the listing DIR writes or the reason it gives: DOS 1.x diskettes raw and through
// libdsk, a format named before the path, a partition of a whole disk's image, a CP/M diskette
// and damaged boot sectors.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/dir_listing.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "drives/fat_volume.h"
#include "drives/libdsk_drive.h"
#include "fat_test_tools.h"
#include "temp_folder.h"

namespace drives {
namespace {

using testing::HaveFatTools;
using testing::Quoted;
using testing::Shell;
using testing::TempFolder;

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = value & 0xFF;
  bytes[at + 1] = (value >> 8) & 0xFF;
}

/// A diskette as DOS 1.x wrote it: a boot sector with a jump and no parameter block, two FATs
/// that start with `media`, and one file README.TXT of 5 bytes in cluster 2.
std::vector<std::uint8_t> Dos1Diskette(std::uint8_t media, std::uint32_t sectors,
                                       std::uint32_t sectors_per_fat, std::uint32_t root_entries) {
  std::vector<std::uint8_t> bytes(sectors * 512, 0);
  bytes[0] = 0xEB, bytes[1] = 0xFE, bytes[2] = 0x90;
  for (std::uint32_t fat = 0; fat < 2; ++fat) {
    const std::size_t at = (1 + fat * sectors_per_fat) * 512;
    const std::uint8_t start[] = {media, 0xFF, 0xFF, 0xFF, 0x0F};  // cluster 2: end of chain
    std::memcpy(&bytes[at], start, sizeof start);
  }
  const std::size_t root = (1 + 2 * sectors_per_fat) * 512;
  std::memcpy(&bytes[root], "README  TXT", 11);
  bytes[root + 0x0B] = kArchive;
  Put16(bytes, root + 0x16, 0x4980);  // 9:12
  Put16(bytes, root + 0x18, 0x1ACE);  // 6-14-93
  Put16(bytes, root + 0x1A, 2);
  Put16(bytes, root + 0x1C, 5);
  std::memcpy(&bytes[root + root_entries * 32], "hello", 5);
  return bytes;
}

std::string ListingLine(const std::string& free) {
  return "README   TXT        5   6-14-93   9:12a\r\n        1 File(s)" + free + " bytes free\r\n";
}

class ImageKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools() || !Shell("command -v dsktrans && command -v dskform")) {
      GTEST_SKIP() << "dosfstools, mtools and libdsk-utils are needed";
    }
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void Tool(const std::string& command) {
    ASSERT_TRUE(Shell("cd " + Quoted(folder_.path()) + " && " + command).has_value()) << command;
  }
  /// The listing of drive A set to `value` (from the test's folder), or the reason it fails with.
  std::string Listing(const std::string& value) {
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    std::string text;
    try {
      text = FormatDirListing('A', RootOf(ReadDriveValue(value, {})));
    } catch (const DriveError& error) {
      text = error.what();
    }
    std::filesystem::current_path(cwd);
    return text;
  }

  TempFolder folder_;
};

TEST_F(ImageKinds, ListOrSayWhatTheyHold) {
  Write("dos160.img", Dos1Diskette(0xFE, 320, 1, 64));
  Write("dos320.img", Dos1Diskette(0xFF, 640, 1, 112));
  Write("dos360.img", Dos1Diskette(0xFD, 720, 2, 112));
  // A DOS 1.x diskette whose boot sector ends with the signature of a master boot record, over
  // entries that hold a type byte but no sectors: no partition table, its media byte decides.
  std::vector<std::uint8_t> signed_dos = Dos1Diskette(0xFE, 320, 1, 64);
  signed_dos[0x1BE + 4] = 0x01, signed_dos[0x1CE + 4] = 0xCD, signed_dos[0x1EE + 8] = 0x21;
  signed_dos[0x1FE] = 0x55, signed_dos[0x1FF] = 0xAA;
  Write("signed160.img", signed_dos);
  Tool(
      "dsktrans -itype raw -otype imd dos160.img dos160.imd >/dev/null 2>&1 && "
      "dsktrans -itype raw -otype tele -format ibm360 dos360.img dos360.td0 >/dev/null 2>&1");
  // A 720K diskette as JV3, a format libdsk does not find from the content.
  Tool(
      "mkfs.fat -C floppy.img 720 -n NAMED >/dev/null && echo hello >f && mcopy -i floppy.img f "
      "::README.TXT && dsktrans -itype raw -otype jv3 floppy.img floppy.jv3 >/dev/null 2>&1");
  // A whole disk: a partition table and one FAT16 partition from sector 2048.
  std::vector<std::uint8_t> disk(8 << 20, 0);
  disk[0x1BE] = 0x80, disk[0x1BE + 4] = 0x06;
  Put16(disk, 0x1BE + 8, 2048);
  Put16(disk, 0x1BE + 12, 8192);
  disk[0x1FE] = 0x55, disk[0x1FF] = 0xAA;
  Write("disk.img", disk);
  Tool(
      "mkfs.fat --offset 2048 -n PART1 disk.img 4096 >/dev/null && mcopy -i disk.img@@1M f "
      "::README.TXT");
  Tool("dskform -type edsk -format cpcdata cpc.dsk >/dev/null 2>&1");
  // Boot sectors wiped: with the FAT's media byte left, and with that gone too; dsktrans is
  // told the format, as it cannot find it without the parameters.
  Tool(
      "mkfs.fat -C wiped.img 1440 >/dev/null && mcopy -i wiped.img f ::README.TXT && "
      "dd if=/dev/zero of=wiped.img bs=512 count=1 conv=notrunc 2>/dev/null && "
      "cp wiped.img zeroed.img && dd if=/dev/zero of=zeroed.img bs=512 count=2 conv=notrunc "
      "2>/dev/null && dsktrans -itype raw -otype imd -format ibm1440 wiped.img wiped.imd "
      ">/dev/null 2>&1 && "
      "dsktrans -itype raw -otype imd -format ibm1440 zeroed.img zeroed.imd >/dev/null 2>&1");

  const std::string no_label = "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n\r\n";
  const std::string named = Listing("floppy.img");
  ASSERT_NE(named.find("README   TXT"), std::string::npos) << named;
  const struct {
    const char* name;
    std::string value;
    std::string expected;
  } cases[] = {
      {"DOS 1.x 160K", "dos160.img", no_label + ListingLine("     159744")},
      {"DOS 1.x 320K", "dos320.img", no_label + ListingLine("     321536")},
      {"DOS 1.x 160K with a signature", "signed160.img", no_label + ListingLine("     159744")},
      {"DOS 1.x 160K as IMD", "dos160.imd", no_label + ListingLine("     159744")},
      {"DOS 1.x 360K", "dos360.img", no_label + ListingLine("     361472")},
      {"DOS 1.x 360K as TeleDisk", "dos360.td0", no_label + ListingLine("     361472")},
      {"named JV3", "jv3:floppy.jv3", named},
      {"JV3 unnamed", "floppy.jv3",
       "floppy.jv3: not a disk image libdsk detects; name its format as TYPE:PATH, e.g. "
       "jv3:floppy.jv3"},
      {"partition 1", "disk.img@1", ""},
      {"whole disk", "disk.img",
       "disk.img: has a partition table; name its FAT partition: "
       "disk.img@1"},
      {"no partition 2", "disk.img@2", "disk.img@2: has no partition 2"},
      {"CPC data format", "cpc.dsk", "cpc.dsk: a CP/M diskette, not a DOS one"},
      {"boot sector wiped", "wiped.img", ""},
      {"boot sector and FAT start wiped", "zeroed.img",
       "zeroed.img: the boot sector is damaged: no FAT file system parameters"},
      {"boot sector wiped, as IMD", "wiped.imd", ""},
      {"boot sector and FAT start wiped, as IMD", "zeroed.imd",
       "zeroed.imd: the boot sector is damaged: no FAT file system parameters"},
  };
  for (const auto& c : cases) {
    const std::string got = Listing(c.value);
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected) << c.name;
    } else {
      EXPECT_NE(got.find(" Directory of  A:\\"), std::string::npos) << c.name << ": " << got;
    }
  }
  EXPECT_NE(Listing("disk.img@1").find("Volume in drive A is PART1"), std::string::npos);
  EXPECT_NE(Listing("wiped.img").find("1457152 bytes free"), std::string::npos);
  EXPECT_EQ(Listing("wiped.imd"), Listing("wiped.img"));
}

TEST_F(ImageKinds, ADisketteDecodedOnlyAsFarAsDirReadsListsAsWhenDecodedWhole) {
  // As a real diskette is read: only the sectors the listing needs, here in this process.
  Write("dos160.img", Dos1Diskette(0xFE, 320, 1, 64));
  Tool(
      "dsktrans -itype raw -otype imd dos160.img dos160.imd >/dev/null 2>&1 && "
      "mkfs.fat -C floppy.img 720 -n NAMED >/dev/null && echo hello >f && mcopy -i floppy.img f "
      "::README.TXT && dsktrans -itype raw -otype jv3 floppy.img floppy.jv3 >/dev/null 2>&1");
  for (const auto& [image, type] : {std::pair{"dos160.imd", ""}, std::pair{"floppy.jv3", "jv3"}}) {
    DecodedVolume part = DecodeThroughLibdsk(folder_ / image, type, {false, {}});
    DecodedVolume whole = DecodeThroughLibdsk(folder_ / image, type, {true, {}});
    EXPECT_GT(part.missing_sectors(), 0u) << image;
    EXPECT_EQ(whole.missing_sectors(), 0u) << image;
    EXPECT_EQ(FormatDirListing('A', ReadFatRoot(part)), FormatDirListing('A', ReadFatRoot(whole)))
        << image;
    DecodedVolume sent;
    ASSERT_TRUE(sent.Decode(std::move(part).Encode())) << image;
    EXPECT_EQ(FormatDirListing('A', ReadFatRoot(sent)), FormatDirListing('A', ReadFatRoot(whole)));
  }
}

TEST_F(ImageKinds, ACpmDisketteIsToldApartFromADamagedOne) {
  Tool("dskform -type edsk -format cpcdata cpc.dsk >/dev/null 2>&1");
  Tool("dskform -type edsk -format cpcsys sys.dsk >/dev/null 2>&1");
  for (const char* image : {"cpc.dsk", "sys.dsk"}) {
    try {
      ReadDriveValue(folder_ / image, {});
      ADD_FAILURE() << image << " read";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.kind(), DiskKind::kCpm) << image;
      EXPECT_EQ(error.failure(), DriveFailure::kGeneralFailure) << image;
    }
  }
}

}  // namespace
}  // namespace drives
