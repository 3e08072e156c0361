// A whole disk as the catalogue reads it: the model of the volume with every folder, its
// sectors the same in every container, and each file's contents along its clusters.

#include "drives/disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fat_test_tools.h"
#include "temp_folder.h"

namespace drives {
namespace {

using testing::HaveFatTools;
using testing::Quoted;
using testing::Shell;
using testing::TempFolder;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> SectorBytes(const Disk& disk) {
  return {disk.sectors.begin(), disk.sectors.end()};
}

std::string Contents(const Disk& disk, const std::string& path) {
  for (const VolumeEntry& entry : disk.volume.entries) {
    if (entry.path != path) continue;
    std::string text;
    ReadFile(disk, entry,
             [&](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); });
    return text;
  }
  return "(no " + path + ")";
}

class WholeDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools() || !Shell("command -v dsktrans")) {
      GTEST_SKIP() << "dosfstools, mtools and libdsk-utils are needed";
    }
    // A file over several clusters, a folder two deep, a deleted file and a root label that
    // differs from the boot sector's.
    std::string big;
    for (int i = 0; i < 3000; ++i) big += std::to_string(i) + ",";
    std::ofstream(folder_ / "big") << big;
    std::ofstream(folder_ / "small") << "hello";
    Tool(
        "mkfs.fat -C disk.img 720 -n ROOTLABEL -i 1234ABCD >/dev/null && "
        "mcopy -i disk.img big ::BIG.DAT && mmd -i disk.img ::GAMES && "
        "mmd -i disk.img ::GAMES/OLD && mcopy -i disk.img small ::GAMES/OLD/FOO.EXE && "
        "mcopy -i disk.img small ::GONE.TXT && mdel -i disk.img ::GONE.TXT && "
        "printf BOOTLABEL | dd of=disk.img bs=1 seek=43 conv=notrunc 2>/dev/null && "
        "dsktrans -itype raw -otype imd disk.img disk.imd >/dev/null 2>&1 && "
        "dsktrans -itype raw -otype tele disk.img disk.td0 >/dev/null 2>&1");
    big_ = big;
  }
  void Tool(const std::string& command) {
    ASSERT_TRUE(Shell("cd " + Quoted(folder_.path()) + " && " + command).has_value()) << command;
  }
  TempFolder folder_;
  std::string big_;
};

TEST_F(WholeDisk, GivesTheVolumeItsFoldersAndFilesAlikeFromEveryContainer) {
  const Disk raw = ReadDisk(folder_ / "disk.img");
  const Volume& v = raw.volume;
  EXPECT_EQ(v.boot_label, "BOOTLABEL  ");
  EXPECT_EQ(v.root_label, "ROOTLABEL  ");
  EXPECT_EQ(v.serial, 0x1234ABCDu);
  EXPECT_EQ(v.oem_name, "mkfs.fat");
  EXPECT_EQ(v.geometry.media, 0xF9);
  EXPECT_EQ(v.geometry.sectors_per_track, 9u);
  EXPECT_EQ(v.geometry.heads, 2u);
  EXPECT_EQ(raw.sectors.size(), 737280u);
  EXPECT_EQ(SectorBytes(raw), FileBytes(folder_ / "disk.img"));
  EXPECT_EQ(raw.format, "raw");
  EXPECT_EQ(ReadDisk(folder_ / "disk.td0").format, "tele");

  std::vector<std::string> paths;
  for (const VolumeEntry& entry : v.entries) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"\\BIG.DAT", "\\GAMES", "\\GAMES\\OLD",
                                             "\\GAMES\\OLD\\FOO.EXE"}));
  EXPECT_EQ(v.entries[3].directory, "\\GAMES\\OLD");
  EXPECT_EQ(std::string(v.entries[3].stored_name.begin(), v.entries[3].stored_name.end()),
            "FOO     EXE");
  ASSERT_EQ(v.deleted.size(), 1u);
  EXPECT_EQ(v.deleted[0].path, "\\?ONE.TXT");
  EXPECT_EQ(v.deleted[0].stored_name[0], 0xE5);
  EXPECT_TRUE(v.problems.empty());
  EXPECT_EQ(Contents(raw, "\\BIG.DAT"), big_);
  EXPECT_EQ(Contents(raw, "\\GAMES\\OLD\\FOO.EXE"), "hello");

  // The same diskette through libdsk, from a file and from memory: the same sectors.
  for (const Disk& other : {ReadDisk(folder_ / "disk.imd"), ReadDisk(folder_ / "disk.td0"),
                            ReadDiskFromMemory(FileBytes(folder_ / "disk.imd"), "x.imd")}) {
    EXPECT_EQ(SectorBytes(other), SectorBytes(raw));
    EXPECT_EQ(other.missing_sectors, 0u);
    EXPECT_EQ(other.volume.entries.size(), v.entries.size());
    EXPECT_EQ(Contents(other, "\\BIG.DAT"), big_);
  }

  // Read in place, a raw image's sectors are the bytes given; a copy of the disk has its own.
  const std::vector<std::uint8_t> image = FileBytes(folder_ / "disk.img");
  const Disk in_place = ReadDiskInPlace(image, "disk.img");
  EXPECT_EQ(in_place.sectors.data(), image.data());
  EXPECT_EQ(Contents(in_place, "\\GAMES\\OLD\\FOO.EXE"), "hello");
  Disk copy = raw;
  EXPECT_NE(copy.sectors.data(), raw.sectors.data());
  EXPECT_EQ(SectorBytes(copy), SectorBytes(raw));
}

TEST_F(WholeDisk, ABrokenFolderIsNotedAndAFolderDriveIsReadAsFarAsItGoes) {
  // \GAMES's first cluster pointed past the end: the folder is noted, the rest is read.
  std::vector<std::uint8_t> bytes = FileBytes(folder_ / "disk.img");
  const std::size_t root = (1 + 2 * 3) * 512;  // 720K: one reserved sector, two FATs of 3
  for (std::size_t at = root; at < root + 112 * 32; at += 32) {
    if (std::string(bytes.begin() + at, bytes.begin() + at + 11) == "GAMES      ") {
      bytes[at + 0x1A] = 0xFF, bytes[at + 0x1B] = 0x7F;
    }
  }
  const Disk broken = ReadDiskFromMemory(bytes, "broken.img");
  ASSERT_EQ(broken.volume.problems.size(), 1u);
  EXPECT_EQ(broken.volume.problems[0], "\\GAMES: its cluster chain leaves the volume");
  EXPECT_EQ(broken.volume.entries.size(), 2u);

  try {
    ReadDiskFromMemory(std::vector<std::uint8_t>(1000, 0x42), "noise.bin");
    ADD_FAILURE() << "read";
  } catch (const DriveError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("noise.bin: ", 0), 0u) << error.what();
  }

  // A folder drive: its subfolders walked, a link to a file read through, a link back up
  // listed and never walked.
  folder_.Folder("drive/sub");
  std::ofstream(folder_ / "drive/sub/notes.txt") << "hello";
  std::filesystem::create_symlink("sub/notes.txt", folder_ / "drive/link.txt");
  std::filesystem::create_directory_symlink("..", folder_ / "drive/sub/up");
  const Disk folder = ReadDisk(folder_ / "drive");
  std::vector<std::string> paths;
  for (const VolumeEntry& entry : folder.volume.entries) paths.push_back(entry.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"\\LINK.TXT", "\\SUB", "\\SUB\\NOTES.TXT", "\\SUB\\UP"}));
  EXPECT_EQ(Contents(folder, "\\SUB\\NOTES.TXT"), "hello");
  EXPECT_EQ(Contents(folder, "\\LINK.TXT"), "hello");
}

}  // namespace
}  // namespace drives
