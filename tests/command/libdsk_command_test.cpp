// Whole runs of quorvent-command on drives that cannot be read: each says why, on the line after
// the DOS message (tests/e2e/archived_image_test.sh lists the archived formats that can be read).

#include <gtest/gtest.h>
#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "drives/fat_test_tools.h"
#include "drives/temp_folder.h"
#include "drives/written_reason.h"
#include "run_interpreter.h"

namespace command {
namespace {

using drives::testing::HaveFatTools;
using drives::testing::LoopDevice;
using drives::testing::Quoted;
using drives::testing::Shell;
using drives::testing::TempFolder;
using drives::testing::WrittenReason;
using testing::CommandRun;
using testing::RunInterpreter;

class LibdskCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools() || !Shell("command -v dsktrans")) {
      GTEST_SKIP() << "dosfstools, mtools and libdsk-utils are needed";
    }
    // A diskette to damage in the imaging tools' formats.
    folder_.File("letter", 948);
    Tool("mkfs.fat -C " + Quoted(raw_) + " 720 -n ARCHIVE");
    Tool("mcopy -m -i " + Quoted(raw_) + " " + Quoted(folder_ / "letter") + " ::LETTER1.TXT");
  }
  void Tool(const std::string& command) {
    ASSERT_TRUE(Shell(command).has_value()) << command << ": " << Shell(command).value_or("");
  }
  /// `raw_` as an image of dsktrans type `type`, in `file`.
  std::string Convert(const std::string& type, const std::string& file) {
    std::string path = folder_ / file;
    Tool("dsktrans -itype raw -otype " + type + " " + Quoted(raw_) + " " + Quoted(path) +
         " >/dev/null");
    return path;
  }

  TempFolder folder_;
  std::string raw_ = folder_ / "disk.img";
};

TEST_F(LibdskCommand, EveryUnreadableDriveSaysWhyOnTheNextLine) {
  // Hand-made cases: a hard disk with one partition, random bytes, an empty file, a FAT32 volume,
  // and the imaging tools' formats cut short or with a damaged header.
  std::string mbr(1 << 20, '\0');
  mbr[0x1BE] = '\x80';
  mbr[0x1BE + 4] = '\x06';
  mbr[0x1BE + 8] = 63;       // its first sector
  mbr[0x1BE + 13] = '\x04';  // and 1024 sectors
  mbr[0x1FE] = '\x55';
  mbr[0x1FF] = '\xAA';
  std::ofstream(folder_ / "hd.img", std::ios::binary) << mbr;
  std::string noise;
  for (unsigned i = 0, x = 12345; i < 3000; ++i)
    noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  std::ofstream(folder_ / "games.td0", std::ios::binary) << noise;
  folder_.File("empty.img", 0);
  Tool("mkfs.fat -F 32 -C " + Quoted(folder_ / "fat32.img") + " 40000");
  std::filesystem::resize_file(Convert("imd", "cut.imd"), 100);
  std::string td0 = Convert("tele", "header.td0");
  {
    std::fstream damage(td0, std::ios::in | std::ios::out | std::ios::binary);
    damage.seekp(2);
    damage << "\xFF\xFF\xFF";  // sequence, check signature and version of the header
  }
  std::filesystem::resize_file(Convert("copyqm", "cut.cqm"), 300);

  const std::string g = "General failure reading drive A\r\n", n = "Not ready reading drive A\r\n";
  const struct {
    std::optional<std::string> drive;
    std::string message;
    std::string reason;  // empty: any reason naming the path
  } cases[] = {
      {std::nullopt, n, "QUORVENT_DRIVE_A is not set"},
      {"gone.img", n, "gone.img: No such file or directory"},
      {"fat32.img", g, "fat32.img: FAT32 is not a diskette file system"},
      {"hd.img", g, "hd.img: has a partition table and no FAT12/FAT16 partition"},
      {"games.td0", g,
       "games.td0: not a disk image libdsk detects; name its format as TYPE:PATH, e.g. "
       "jv3:games.td0"},
      {"empty.img", g, "empty.img: is an empty file"},
      {"cut.imd", g, "cut.imd: damaged disk image: libdsk cannot open it"},
      {"header.td0", g,
       "header.td0: not a disk image libdsk detects; name its format as TYPE:PATH, e.g. "
       "jv3:header.td0"},
      // libdsk 1.5.9 crashes on this one; whatever a later one does, the interpreter goes on.
      {"cut.cqm", g, ""},
  };
  for (const auto& c : cases) {
    CommandRun run = RunInterpreter(folder_, c.drive, "/C DIR A:\\*.*|SORT >TEMP");
    std::string name = c.drive.value_or("unset");
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(folder_.Read("TEMP"), "") << name;
    if (!c.reason.empty()) {
      EXPECT_EQ(run.err, c.message + WrittenReason(c.reason)) << name;
    } else {
      EXPECT_EQ(run.err.rfind(g + name + ":", 0), 0u) << run.err;
      EXPECT_GT(run.err.size(), g.size() + name.size() + 3) << run.err;
      EXPECT_EQ(run.err.substr(run.err.size() - 2), "\r\n") << run.err;
    }
  }

  // A floppy device goes to libdsk's floppy driver; the fourth drive is rarely there.
  std::string floppy = folder_ / "fd3";
  if (mknod(floppy.c_str(), S_IFBLK | 0600, makedev(FLOPPY_MAJOR, 3)) == 0) {
    CommandRun none = RunInterpreter(folder_, floppy, "/C DIR A:");
    EXPECT_EQ(none.err, n + WrittenReason(floppy + ": no such floppy drive"));
    std::filesystem::remove(floppy);
  }

  // A whole disk as a device names its first partition; one the user may not read is not ready.
  LoopDevice device(folder_ / "hd.img");
  if (device.path().empty()) GTEST_SKIP() << "no loop device can be set up here";
  CommandRun whole = RunInterpreter(folder_, device.path(), "/C DIR A:");
  EXPECT_EQ(whole.err,
            g + WrittenReason(device.path() + ": has a partition table; name the partition, e.g. " +
                              device.path() + "p1"));
  if (getuid() != 0 || !Shell("command -v setpriv")) GTEST_SKIP() << "needs root and setpriv";
  chmod(folder_.path().c_str(), 0755);
  chmod((folder_ / "disk.img").c_str(), 0600);
  folder_.Folder("locked");
  chmod((folder_ / "locked").c_str(), 0700);
  // Its names can be read, its entries not looked at: no blank diskette, a refused one.
  folder_.Folder("unsearchable");
  folder_.File("unsearchable/letter", 948);
  chmod((folder_ / "unsearchable").c_str(), 0744);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  for (const auto& [drive, reason] :
       {std::pair{device.path(), "permission denied (add yourself to the group that owns it)"},
        std::pair{raw_, "permission denied"}, std::pair{folder_ / "locked", "permission denied"},
        std::pair{folder_ / "unsearchable", "permission denied"}}) {
    CommandRun denied = RunInterpreter(folder_, drive, "/C DIR A:", nobody);
    EXPECT_EQ(denied.status, 1) << drive;
    EXPECT_EQ(denied.err, n + WrittenReason(drive + ": " + reason));
  }
}

}  // namespace
}  // namespace command
