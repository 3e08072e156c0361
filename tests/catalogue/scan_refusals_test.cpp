// What a scan cannot or will not read is named with its reason and ends it with status 1, at
// once: a FIFO given an image's name, a folder it may not read, an image too large inside an
// archive, an archive of more images than any diskette set.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;

class ScanRefusals : public testing::InScratch {
 protected:
  std::string Rows(const std::string& where) {
    return Sh("sqlite3 c.sqlite \"SELECT member, reason FROM disk WHERE " + where +
              " ORDER BY member\"")
        .out;
  }
};

TEST_F(ScanRefusals, FifosAndAClosedFolderAreNamedAndTheRestIsRead) {
  ASSERT_EQ(Sh("mkdir -p col/closed col/open && mkfs.fat -C col/open/a.img 160 >/dev/null && "
               "cp col/open/a.img col/closed/b.img && mkfifo col/f.img col/g.zip f.img f.zip && "
               "chmod 0 col/closed")
                .status,
            0);
  // Root reads any folder: the scan runs as nobody then, in a folder it may write.
  std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  chmod(scratch_.path().c_str(), 0777);
  chmod((scratch_ / "col").c_str(), 0777);
  Ran scan =
      Sh("timeout 20 " + as + QUORVENT_CATALOGUE_BINARY + " scan f.img f.zip col </dev/null");
  EXPECT_EQ(scan.status, 1) << scan.err;
  for (const char* said :
       {"f.img: a FIFO, not a file", "f.zip: a FIFO, not a file", "col/f.img: a FIFO, not a file",
        "col/g.zip: a FIFO, not a file", "col/closed: Permission denied",
        "5 paths were not scanned", "1 disks recorded"}) {
    EXPECT_NE(scan.err.find(said), std::string::npos) << said << " in:\n" << scan.err;
  }
  chmod((scratch_ / "col/closed").c_str(), 0755);
}

TEST_F(ScanRefusals, AnArchivesImageTooLargeAndAnArchiveOfTooManyAreEachOneFailure) {
  const std::string program = QUORVENT_CATALOGUE_BINARY;
  ASSERT_EQ(Sh("mkdir -p col many && mkfs.fat -C small.img 160 >/dev/null && "
               "truncate -s 65M big.img && zip -q col/big.zip big.img small.img && "
               "gzip -c big.img >col/big.img.gz && zip -q col/many.zip small.img && " +
               program + " scan col/many.zip 2>/dev/null")
                .status,
            0);
  // The archive that held an image is refused whole now: what it held is forgotten.
  ASSERT_EQ(Sh("rm col/many.zip && cd many && seq -f 'm%g.img' 1 10001 | xargs touch && "
               "zip -q0 ../col/many.zip *.img")
                .status,
            0);
  Ran scan = Sh("timeout 60 " + std::string(QUORVENT_CATALOGUE_BINARY) + " scan col </dev/null");
  EXPECT_EQ(scan.status, 1) << scan.err;
  EXPECT_EQ(Rows("image LIKE '%/big.zip'"),
            "big.img|big.zip//big.img: too large for a diskette image (68157440 bytes)\n"
            "small.img|\n");
  EXPECT_EQ(Rows("image LIKE '%/big.img.gz'"),
            "big.img|big.img.gz//big.img: too large for a diskette image (more than 67108864 "
            "bytes)\n");
  EXPECT_EQ(Rows("image LIKE '%/many.zip'"),
            "|many.zip: more than 10000 members, more than any diskette set holds; none was "
            "kept\n");
  EXPECT_NE(scan.err.find("could not read"), std::string::npos) << scan.err;
}

}  // namespace
}  // namespace catalogue
