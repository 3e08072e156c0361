// The FAT drive on images that dosfstools and mtools make, checked against what mdir says of the
// same image and against the listing DIR writes; and on images that are not what they claim.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drives/dir_listing.h"
#include "drives/drive.h"
#include "fat_test_tools.h"
#include "temp_folder.h"

namespace drives {
namespace {

using testing::HaveFatTools;
using testing::LoopDevice;
using testing::MdirFreeBytes;
using testing::MdirLines;
using testing::Quoted;
using testing::Shell;
using testing::TempFolder;

/// The line mdir writes for `entry`, up to its time (long names follow it there).
std::string MdirLineFor(const DirEntry& entry) {
  // Works on copies, padded with blanks to the 8 and 3 columns of a DOS name.
  std::string name = entry.name, extension = entry.extension;
  name.resize(8, ' ');
  extension.resize(3, ' ');
  char size[16], stamp[32];
  if (entry.attributes & kDirectory) {
    // Ten characters, as wide as the size field of a file, so the date starts in the same column.
    std::snprintf(size, sizeof size, " <DIR>    ");
  } else {
    std::snprintf(size, sizeof size, "%10u", static_cast<unsigned>(entry.size));
  }
  // Unpacks the stored date and time: the year is cut to two digits, so 2007, stored as 27, prints
  // as 07, and the hour stays on the 24-hour clock.
  std::snprintf(stamp, sizeof stamp, " %02u-%02u-%02u  %2u:%02u", (entry.dos_date >> 5) & 0x0F,
                entry.dos_date & 0x1F, (1980 + (entry.dos_date >> 9)) % 100, entry.dos_time >> 11,
                (entry.dos_time >> 5) & 0x3F);
  return name + " " + extension + size + stamp;
}

class FatImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  }
  /// Runs an mtools or dosfstools command on the image; fails the test when it fails.
  void Tool(const std::string& command) {
    ASSERT_TRUE(Shell(command).has_value()) << command << ": " << Shell(command).value_or("");
  }
  /// Copies a new file of `size` bytes, modified at the given local time, into the image as
  /// `dos_name`, keeping its time.
  void Copy(const std::string& dos_name, std::size_t size, int year, int month, int day, int hour,
            int minute) {
    // The same scratch file serves every copy. With -m, mcopy carries its modification time into
    // the directory entry, which is what makes the dates in the expected listings predictable.
    folder_.File("f", size, year, month, day, hour, minute);
    Tool("mcopy -m -i " + Quoted(image_) + " " + Quoted(folder_ / "f") + " " +
         Quoted("::" + dos_name));
  }
  // Makes a new drive for each read, so changes the tools made to the image in between are seen.
  RootDirectory Read() { return MakeImageDrive(image_)->ReadRoot(); }
  DriveFailure FailureOf(const std::string& path) {
    try {
      MakeImageDrive(path)->ReadRoot();
    } catch (const DriveError& error) {
      return error.failure();
    }
    ADD_FAILURE() << path << " was read";
    // Reached only after the failure above is recorded, so the value returned cannot make the test
    // pass.
    return DriveFailure::kNotReady;
  }

  TempFolder folder_;
  // Built from folder_, so it must stay declared after it.
  std::string image_ = folder_ / "disk.img";
};

TEST_F(FatImage, StandardDiskettesHoldNothingAndTheirWholeFreeSpace) {
  const struct {
    int kilobytes;
    // What is left for files after the boot sector, both FATs and the root directory. For 1440K
    // that is 2880 - 1 - 18 - 14 = 2847 sectors of 512 bytes, or 1,457,664.
    std::uint64_t free;
  } formats[] = {
      {360, 362'496}, {720, 730'112}, {1200, 1'213'952}, {1440, 1'457'664}, {2880, 2'931'712}};
  const std::string kHeader = "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n\r\n";
  for (const auto& format : formats) {
    // Each round starts without an image, because mkfs.fat -C refuses to write over an existing
    // file.
    std::filesystem::remove(image_);
    Tool("mformat -C -f " + std::to_string(format.kilobytes) + " -i " + Quoted(image_) + " ::");
    RootDirectory root = Read();
    EXPECT_EQ(root.free_bytes, format.free) << format.kilobytes;
    EXPECT_EQ(root.free_bytes, MdirFreeBytes(image_)) << format.kilobytes;
    EXPECT_TRUE(root.entries.empty()) << format.kilobytes;
    EXPECT_EQ(CountListed(root), 0u);
    EXPECT_EQ(FormatDirListing('A', root), kHeader) << format.kilobytes;

    // The other formatter's choice for the same size reads just as well.
    std::filesystem::remove(image_);
    Tool("mkfs.fat -C " + Quoted(image_) + " " + std::to_string(format.kilobytes));
    EXPECT_EQ(Read().free_bytes, MdirFreeBytes(image_)) << "mkfs.fat " << format.kilobytes;
  }
}

TEST_F(FatImage, ListsFilesAsMtoolsWroteThemAndLeavesOutHiddenAndSystemOnes) {
  Tool("mformat -C -f 720 -i " + Quoted(image_) + " ::");
  Tool("mlabel -i " + Quoted(image_) + " ::" + Quoted("Work disk"));
  Copy("LETTER1.TXT", 948, 1993, 6, 14, 9, 12);
  Copy("REPORT.DOC", 30000, 2007, 12, 25, 17, 45);
  Copy("GONE.TXT", 5000, 1995, 1, 1, 8, 0);
  Copy("MIDNIGHT", 10, 1999, 1, 1, 0, 30);
  Copy("HIDDEN.DAT", 100, 1993, 6, 14, 9, 12);
  Copy("IO.SYS", 200, 1993, 6, 14, 9, 12);
  Copy("A long name.txt", 3, 2001, 2, 3, 12, 0);
  Tool("mattrib -i " + Quoted(image_) + " +h ::HIDDEN.DAT");
  Tool("mattrib -i " + Quoted(image_) + " +s ::IO.SYS");
  Tool("mmd -i " + Quoted(image_) + " ::SUB");
  Tool("mdel -i " + Quoted(image_) + " ::GONE.TXT");  // after SUB, which would take its slot

  RootDirectory root = Read();
  ASSERT_TRUE(root.label.has_value());
  // mlabel stores the label in capitals, and it is read back padded to its full 11 bytes.
  EXPECT_EQ(*root.label, "WORK DISK  ");
  EXPECT_EQ(root.free_bytes, MdirFreeBytes(image_));
  // Every entry, hidden and system ones too, is what mdir says it is: name, size, date, time.
  std::vector<std::string> mdir = MdirLines(image_);
  // Eight files and folders were made and one deleted. Neither the volume label nor the slots
  // holding the long name may show up as entries.
  ASSERT_EQ(root.entries.size(), 7u);
  for (const DirEntry& entry : root.entries) {
    std::string expected = MdirLineFor(entry);
    EXPECT_TRUE(std::any_of(mdir.begin(), mdir.end(), [&](const std::string& line) {
      // Only the start of the line is compared, since mdir puts a long name behind the time.
      return line.rfind(expected, 0) == 0;
    })) << expected;
  }
  EXPECT_EQ(root.entries[3].name, "HIDDEN");
  EXPECT_TRUE(root.entries[3].attributes & kHidden);
  EXPECT_TRUE(root.entries[4].attributes & kSystem);

  std::string listing = FormatDirListing('A', root);
  // mmd stamps the folder with the current time, so only its first 21 characters can be fixed
  // here; the rest goes into the expected listing as formatted.
  std::string sub_line = FormatEntryLine(root.entries[6]);  // made just now
  EXPECT_EQ(sub_line.substr(0, 21), "SUB          <DIR>   ");
  EXPECT_EQ(listing,
            "\r\n"
            " Volume in drive A is WORK DISK  \r\n"
            " Directory of  A:\\\r\n"
            "\r\n"
            "LETTER1  TXT      948   6-14-93   9:12a\r\n"
            "REPORT   DOC    30000  12-25-07   5:45p\r\n"
            "MIDNIGHT           10   1-01-99  12:30a\r\n"
            "ALONGN~1 TXT        3   2-03-01  12:00p\r\n" +
                sub_line + "\r\n" + FormatSummaryLine(5, *MdirFreeBytes(image_)) + "\r\n");
}

TEST_F(FatImage, CountsFreeSpaceAsMdirDoesOnEveryGeometry) {
  const char* options[] = {
      "-F 12",           "-F 12 -S 4096", "-F 12 -S 1024 -s 1", "-F 12 -s 4 -r 32",
      "-F 12 -f 1 -s 8", "-F 16 -s 1"};
  for (const char* option : options) {
    std::filesystem::remove(image_);
    // FAT16 needs at least 4085 clusters. At one 512-byte sector each, 4096K gives about twice
    // that, while 200K would fall far short.
    int kilobytes = std::string(option).find("-F 16") != std::string::npos ? 4096 : 200;
    Tool(std::string("mkfs.fat ") + option + " -C " + Quoted(image_) + " " +
         std::to_string(kilobytes));
    Copy("ONE.TXT", 1, 1993, 6, 14, 9, 12);
    Copy("BIG.BIN", 20000, 1993, 6, 14, 9, 12);
    Copy("THREE.TXT", 5000, 1993, 6, 14, 9, 12);
    // Deleting the middle file opens a gap between clusters still in use, so the free count must
    // look at the whole FAT and not just at what follows the last file. It also leaves a deleted
    // slot ahead of THREE.TXT that must be passed over.
    Tool("mdel -i " + Quoted(image_) + " ::BIG.BIN");
    RootDirectory root = Read();
    EXPECT_EQ(root.free_bytes, MdirFreeBytes(image_)) << option;
    ASSERT_EQ(root.entries.size(), 2u) << option;
    EXPECT_EQ(root.entries[1].name + "." + root.entries[1].extension, "THREE.TXT") << option;
  }
}

TEST_F(FatImage, ReportsMissingDrivesAsNotReadyAndBadContentsAsGeneralFailure) {
  // These three paths offer no image at all: nothing there, a folder, and a character device. That
  // counts as a drive that is not ready, unlike the files below, which open but hold no usable
  // volume.
  EXPECT_EQ(FailureOf(folder_ / "missing.img"), DriveFailure::kNotReady);
  EXPECT_EQ(FailureOf(folder_.path()), DriveFailure::kNotReady);
  EXPECT_EQ(FailureOf("/dev/null"), DriveFailure::kNotReady);

  folder_.File("empty.img", 0);
  std::ofstream(folder_ / "text.img") << std::string(2000, 'x');
  EXPECT_EQ(FailureOf(folder_ / "empty.img"), DriveFailure::kGeneralFailure);
  EXPECT_EQ(FailureOf(folder_ / "text.img"), DriveFailure::kGeneralFailure);

  // A download cut short: the boot sector promises 2880 sectors the file does not have.
  Tool("mkfs.fat -C " + Quoted(image_) + " 1440");
  // Leaves 2000 sectors of 512 bytes. The boot sector at the front is untouched, so the damage
  // shows only when its sector count is held against the file size.
  std::filesystem::resize_file(image_, 1000 * 1024);
  EXPECT_EQ(FailureOf(image_), DriveFailure::kGeneralFailure);

  std::filesystem::remove(image_);
  // A sound volume, but FAT32, which is refused just like damaged contents.
  Tool("mkfs.fat -F 32 -C " + Quoted(image_) + " 40000");
  EXPECT_EQ(FailureOf(image_), DriveFailure::kGeneralFailure);
}

TEST_F(FatImage, ReadsABlockDeviceAsItsImage) {
  Tool("mformat -C -f 1440 -i " + Quoted(image_) + " ::");
  Copy("LETTER1.TXT", 948, 1993, 6, 14, 9, 12);
  LoopDevice device(image_);
  if (device.path().empty()) GTEST_SKIP() << "no loop device can be set up here";
  RootDirectory from_device = MakeImageDrive(device.path())->ReadRoot();
  RootDirectory from_file = Read();
  EXPECT_EQ(FormatDirListing('A', from_device), FormatDirListing('A', from_file));
  // The 948 bytes of LETTER1.TXT take two clusters of 512 bytes, 1024 bytes in all, from the free
  // space of an empty 1440K diskette.
  EXPECT_EQ(from_device.free_bytes, 1'457'664u - 1024);
}

}  // namespace
}  // namespace drives
