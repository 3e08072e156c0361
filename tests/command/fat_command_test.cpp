// Whole runs of quorvent-command with a floppy image as drive A:, as the program runs it to make
// TEMP: the listing sorted into a file, a blank diskette, and a damaged image.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "drives/fat_test_tools.h"
#include "drives/temp_folder.h"
#include "drives/written_reason.h"
#include "run_interpreter.h"

namespace command {
namespace {

using drives::testing::HaveFatTools;
using drives::testing::MdirFreeBytes;
using drives::testing::Quoted;
using drives::testing::Shell;
using drives::testing::TempFolder;
using drives::testing::WrittenReason;
using testing::CommandRun;
using testing::RunInterpreter;

class FatCommand : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so a machine without the tools
  // reports no failure. The label WORK given here is the one the expected listings show.
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
    ASSERT_TRUE(Shell("mformat -C -f 1440 -v WORK -i " + Quoted(image_) + " ::"));
  }
  TempFolder folder_;
  // Initialised from folder_, so it has to stay declared after it: members are built in
  // declaration order.
  std::string image_ = folder_ / "disk.img";
};

TEST_F(FatCommand, SortsTheImageListingIntoTemp) {
  folder_.File("letter", 948, 1993, 6, 14, 9, 12);
  folder_.File("report", 30000, 2007, 12, 25, 17, 45);
  // The -m option keeps the file's time on the copy, which the dates and times in the expected
  // listing rely on.
  for (const char* copy : {"letter ::LETTER1.TXT", "report ::REPORT.DOC", "letter ::SECRET.DAT"}) {
    ASSERT_TRUE(Shell("cd " + Quoted(folder_.path()) + " && mcopy -m -i disk.img " + copy));
  }
  // Hidden, so DIR must leave it out: three files are copied but the summary counts two.
  ASSERT_TRUE(Shell("mattrib -i " + Quoted(image_) + " +h ::SECRET.DAT"));
  // Read after the copying is done, since SECRET.DAT takes up space even though it is not listed.
  std::optional<std::uint64_t> free = MdirFreeBytes(image_);
  ASSERT_TRUE(free);

  CommandRun run = RunInterpreter(folder_, image_, "/C DIR A:\\*.*|SORT >TEMP");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder_.Read("out"), "");
  char summary[64];
  std::snprintf(summary, sizeof summary, "        2 File(s)%11llu bytes free",
                static_cast<unsigned long long>(*free));
  EXPECT_EQ(folder_.Read("TEMP"), std::string("\r\n\r\n") + summary +
                                      "\r\n"
                                      " Directory of  A:\\\r\n"
                                      " Volume in drive A is WORK       \r\n"
                                      "LETTER1  TXT      948   6-14-93   9:12a\r\n"
                                      "REPORT   DOC    30000  12-25-07   5:45p\r\n");
}

// The message goes to standard error, so SORT does not see it and TEMP gets just the sorted
// header, with no summary line; the status stays 0.
TEST_F(FatCommand, ABlankImageGivesTheHeaderAloneAndFileNotFound) {
  CommandRun run = RunInterpreter(folder_, image_, "/C DIR A:\\*.*|SORT >TEMP");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "File not found\r\n");
  EXPECT_EQ(folder_.Read("TEMP"),
            "\r\n\r\n Directory of  A:\\\r\n Volume in drive A is WORK       \r\n");
}

TEST_F(FatCommand, ADamagedImageIsAGeneralFailureAndTempStaysEmpty) {
  // 1440 KB is 2880 sectors of 512 bytes; 700 KB leaves 1400, so the count in the boot sector no
  // longer fits the file.
  std::filesystem::resize_file(image_, 700 * 1024);  // cut short
  CommandRun run = RunInterpreter(folder_, image_, "/C DIR A:\\*.*|SORT >TEMP");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "General failure reading drive A\r\n" +
                WrittenReason(image_ + ": not a readable FAT12/FAT16 volume: shorter than its "
                                       "boot sector says (2880 sectors)"));
  EXPECT_EQ(folder_.Read("TEMP"), "");

  CommandRun missing = RunInterpreter(folder_, folder_ / "none.img", "/C DIR A:");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Not ready reading drive A\r\n" +
                             WrittenReason(folder_ / "none.img" + ": No such file or directory"));
}

}  // namespace
}  // namespace command
