// What a collector and an archivist trust the catalogue with, run as they would: changes found
// and never lost (verify, a scan's history), ids that stay, DATs and DFXML written and checked.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

// Each test gets its own fixture object, and with it its own Scratch, which is why the tests can
// write out disk ids counted from 1. They build images with shell tools, run the catalogue program
// on them, then check its status, its two output streams and the database itself through sqlite3.
class Trust : public ::testing::Test {
 protected:
  Ran Sh(const std::string& command) { return testing::RunIn(scratch_, Catalogue(), command); }
  // The words are shell text, so a caller may pass several options or a redirection such as
  // >d.xml, and must do its own quoting. Input comes from /dev/null so that a read meets end of
  // file instead of waiting on a terminal.
  Ran Run(const std::string& words) {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " " + words + " </dev/null");
  }
  std::string Catalogue() const { return scratch_ / "c.sqlite"; }

  /// A 1.44 MB diskette `path` labelled TRUSTED holding README.TXT ("hello\n") and DATA.DAT.
  void MakeDiskette(const std::string& path) {
    // With -C, mkfs.fat creates the image itself, 1440 blocks of 1024 bytes, so the folder must
    // exist first and the image must not. The loose readme.txt and data.dat stay in the scratch
    // folder, where later steps zip readme.txt again.
    ASSERT_EQ(Sh("mkdir -p \"$(dirname " + path + ")\" && printf 'hello\\n' >readme.txt && " +
                 "printf 'some data\\n' >data.dat && mkfs.fat -C " + path +
                 " 1440 -n TRUSTED >/dev/null && mcopy -i " + path + " readme.txt data.dat ::")
                  .status,
              0);
  }

  /// Changes one byte of README.TXT's contents inside `path`, its size and time left as they were.
  void ChangeInPlace(const std::string& path) {
    // The image's times are saved on the file "when" before the write and put back after it. grep
    // gives the byte offset of "hello" and dd writes one "j" there, making "jello"; without
    // conv=notrunc dd would cut the image off after that byte.
    ASSERT_EQ(Sh("touch -r " + path + " when && at=$(grep -obUa hello " + path +
                 " | cut -d: -f1) && printf j | dd of=" + path +
                 " bs=1 seek=$at conv=notrunc 2>/dev/null && touch -r when " + path)
                  .status,
              0);
  }

  // The SQL stands between double quotes in the shell, so its own strings need single quotes.
  // sqlite3 joins columns with "|" and ends each row with a newline, hence the "\n" in the
  // expected texts.
  std::string Query(const std::string& sql) { return Sh("sqlite3 c.sqlite \"" + sql + "\"").out; }

  Scratch scratch_;
};

TEST_F(Trust, AChangeInPlaceIsFoundByVerifyAndKeptInTheHistoryByAFullScan) {
  MakeDiskette("col/a.img");
  ASSERT_EQ(Sh("dsktrans -itype raw -otype imd col/a.img col/a.imd >/dev/null 2>&1 && "
               "cp col/a.img b.img && zip -q col/z.zip b.img")
                .status,
            0);
  // Ids follow the paths: a.imd 1, a.img 2, z.zip 3.
  ASSERT_EQ(Run("scan --jobs 1 col").status, 0);
  Ran intact = Run("verify");
  EXPECT_EQ(intact.status, 0) << intact.out << intact.err;
  EXPECT_NE(intact.err.find("3 disks verified: 3 intact"), std::string::npos) << intact.err;
  // Taken before the change, as the value that verify must leave alone and the full scan must move
  // into the history.
  const std::string recorded = Query("SELECT hex(sha1) FROM disk WHERE id = 2");

  ChangeInPlace("col/a.img");
  EXPECT_EQ(Run("scan col").status, 0) << "size and time as they were: not read again";
  Ran changed = Run("verify");
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.out.find("changed         2  " + scratch_.path() +
                             "/col/a.img: "
                             "\\README.TXT changed\n"),
            std::string::npos)
      << changed.out;
  // The IMD was converted from a.img before the byte changed, so its own copy of the sectors still
  // matches.
  EXPECT_NE(changed.out.find("intact          1  "), std::string::npos) << changed.out;
  // The result goes into the verification table while the disk's recorded hash stays. Had verify
  // replaced it, the full scan below would have no older hash to compare with or keep.
  EXPECT_EQ(Query("SELECT hex(sha1) FROM disk WHERE id = 2"), recorded) << "verify replaced it";
  EXPECT_EQ(Query("SELECT result, detail FROM verification WHERE disk = 2"),
            "changed|\\README.TXT changed\n");

  // Unlike the plain scan above, --full finds the change although size and time match, and reports
  // it with status 1.
  Ran full = Run("scan --full col");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("changed in place: " + scratch_.path() + "/col/a.img"), std::string::npos)
      << full.err;
  EXPECT_EQ(Query("SELECT hex(sha1) FROM disk_version WHERE disk = 2"), recorded);
  // The history holds the files of the replaced version: 363a3020 is the CRC-32 of "hello\n", not
  // of "jello\n". DATA.DAT is the same on all three disks, so LIMIT 1 may take any of their rows,
  // and the newline that ends the inner query's output also ends the expected text.
  EXPECT_EQ(Query("SELECT path, printf('%08x', crc32) FROM disk_version_file"),
            "\\README.TXT|363a3020\n\\DATA.DAT|" +
                Query("SELECT printf('%08x', crc32) FROM entry WHERE key = 'DATA.DAT' LIMIT 1"));
  EXPECT_NE(Run("show 2").out.find("history       replaced "), std::string::npos);
  EXPECT_EQ(Run("verify 2").status, 0) << "what the scan recorded is what the image holds now";
  // A catalogue kept read-only is audited all the same, its results not kept.
  ASSERT_EQ(Sh("chmod a-w c.sqlite").status, 0);
  Ran read_only = Run("verify");
  EXPECT_EQ(read_only.status, 0) << read_only.err;
  EXPECT_NE(read_only.err.find("is read-only: the results are not recorded"), std::string::npos);
  // The runs below record their results again, so the catalogue must be writable first.
  ASSERT_EQ(Sh("chmod u+w c.sqlite").status, 0);

  // The old z.zip is removed first because zip adds to an archive that exists, which would leave
  // b.img in it. Disk 1 now lacks its file, while disk 3 has its archive but not the member.
  ASSERT_EQ(Sh("rm col/a.imd && rm col/z.zip && zip -q col/z.zip readme.txt").status, 0);
  Ran gone = Run("verify");
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.out.find("gone            1  "), std::string::npos) << gone.out;
  EXPECT_NE(gone.out.find("gone            3  " + scratch_.path() + "/col/z.zip//b.img: no "),
            std::string::npos)
      << gone.out;
  // 1474560 bytes is 1440 times 1024, the size a.img had before, but all zeros leave no file
  // system to read. The file is there, so the disk is unreadable and not gone.
  ASSERT_EQ(Sh("head -c 1474560 /dev/zero >col/a.img").status, 0);
  EXPECT_NE(Run("verify 2").out.find("unreadable      2  "), std::string::npos);

  // A folder read as a drive has no size and time that would vouch for it: its change is no
  // alarm, and what it held is kept all the same.
  ASSERT_EQ(Sh("mkdir drive && echo a >drive/A.TXT").status, 0);
  ASSERT_EQ(Run("scan --drive drive").status, 0);
  ASSERT_EQ(Sh("echo b >drive/B.TXT").status, 0);
  Ran folder = Run("scan --drive drive");
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.err.find("changed in place"), std::string::npos) << folder.err;
  // The folder took id 4, after the three images. The first scan made its record and the second
  // replaced it once, which leaves one older version.
  EXPECT_EQ(Query("SELECT count(*) FROM disk_version WHERE disk = 4"), "1\n");
}

TEST_F(Trust, IdsFollowThePathsWhateverTheWorkersAndAreNeverGivenAgain) {
  MakeDiskette("a.img");
  // A hundred disks, every seventh as IMD, which takes the workers longer to read.
  ASSERT_EQ(Sh("mkdir -p col/sub && for i in $(seq 10 109); do cp a.img col/d$i.img; "
               "if [ $((i % 7)) = 0 ]; then dsktrans -itype raw -otype imd col/d$i.img "
               "col/sub/d$i.imd >/dev/null 2>&1 && rm col/d$i.img; fi; done")
                .status,
            0);
  const std::string ids = "sqlite3 c.sqlite 'SELECT id, image FROM disk ORDER BY id'";
  ASSERT_EQ(Run("scan --jobs 8 col").status, 0);
  const std::string first = Sh(ids).out;
  EXPECT_EQ(first.substr(0, first.find('\n')), "1|" + scratch_.path() + "/col/d10.img");
  // With the catalogue gone, the second scan numbers from nothing. Equal lists then mean that the
  // ids do not hang on which of the eight workers finishes first.
  ASSERT_EQ(Sh("rm c.sqlite").status, 0);
  ASSERT_EQ(Run("scan --jobs 8 col").status, 0);
  EXPECT_EQ(Sh(ids).out, first);
  // A new time on an image whose contents are the same: it no longer matches its record, yet must
  // keep its id.
  ASSERT_EQ(Sh("touch col/d11.img").status, 0);
  ASSERT_EQ(Run("scan --jobs 8 col").status, 0);
  EXPECT_EQ(Sh(ids).out, first) << "a rescan renumbered";

  // The last id forgotten is not given to the next disk.
  ASSERT_EQ(Sh("rm col/sub/d105.imd").status, 0);
  ASSERT_EQ(Run("prune").status, 0);
  ASSERT_EQ(Sh("cp a.img col/new.img").status, 0);
  ASSERT_EQ(Run("scan col").status, 0);
  // The hundred disks used ids 1 to 100, so new.img must get 101. Giving the forgotten id out
  // again would yield a lower number.
  EXPECT_EQ(Sh("sqlite3 c.sqlite \"SELECT max(id) FROM disk WHERE image LIKE '%d105%' "
               "OR image LIKE '%new.img'\"")
                .out,
            "101\n");
}

TEST_F(Trust, ImagesInArchivesInArchivesKeepTheirChainAndTheExportsValidate) {
  MakeDiskette("DISK1.IMG");
  // Three nestings are built here. t.tar holds box.zip, which holds set1.zip, which holds the
  // image; g.tar holds the image gzipped; deep4.zip wraps t.tar in two more archives. The subshell
  // enters box so that the stored name is disks/set1.zip. GONE.TXT is copied in and deleted to
  // leave a deleted directory entry, and gzip -k keeps DISK1.IMG for the sha1sum below.
  ASSERT_EQ(
      Sh("mkdir -p col box/disks && printf x >x.txt && mcopy -i DISK1.IMG x.txt ::GONE.TXT && "
         "mdel -i DISK1.IMG ::GONE.TXT && zip -q box/disks/set1.zip DISK1.IMG readme.txt && "
         "(cd box && zip -q ../box.zip disks/set1.zip) && tar cf col/t.tar box.zip && "
         "gzip -k DISK1.IMG && tar cf col/g.tar DISK1.IMG.gz && zip -q deep3.zip col/t.tar && "
         "zip -q col/deep4.zip deep3.zip && head -c 5000 /dev/zero >col/bad.img")
          .status,
      0);
  Ran scan = Run("scan col");
  EXPECT_EQ(scan.status, 1) << scan.err;
  EXPECT_EQ(Query("SELECT member FROM disk WHERE member != '' ORDER BY id"),
            "DISK1.IMG.gz//DISK1.IMG\n"
            "box.zip//disks/set1.zip//DISK1.IMG\n");
  // Counting from deep4.zip, set1.zip is the fifth archive in the chain and is not opened. Through
  // t.tar alone it is the third, so there its readme.txt is reached and passed over for what it
  // is.
  EXPECT_NE(scan.err.find("2 archive members were passed over:\n  " + scratch_.path() +
                          "/col/deep4.zip//deep3.zip//col/t.tar//box.zip//disks/set1.zip: an "
                          "archive deeper than the archives read\n  " +
                          scratch_.path() +
                          "/col/t.tar//box.zip//disks/set1.zip//readme.txt: not a diskette "
                          "image\n"),
            std::string::npos)
      << scan.err;
  EXPECT_NE(Run("find readme").out.find("col/t.tar//box.zip//disks/set1.zip//DISK1.IMG  "),
            std::string::npos);

  for (const char* format : {"dfxml", "dfxml --deleted"}) {
    ASSERT_EQ(Run(std::string("export --format ") + format + " >d.xml").status, 0);
    Ran valid = Sh("xmllint --noout --schema " QUORVENT_SOURCE_DIR
                   "/tests/catalogue/dfxml_schema/dfxml.xsd d.xml");
    EXPECT_EQ(valid.status, 0) << format << valid.err;
  }
  // The loop's last turn wrote d.xml with --deleted. Deleting a file on FAT overwrites the first
  // byte of its name, so the G is lost and a question mark stands in its place.
  EXPECT_NE(Slurp(scratch_ / "d.xml").find("<filename>\\?ONE.TXT</filename>"), std::string::npos);

  Ran images = Run("export --format dat --images");
  EXPECT_EQ(images.status, 1);
  EXPECT_NE(images.err.find("left out disk 1, " + scratch_.path() + "/col/bad.img: "),
            std::string::npos)
      << images.err;
  EXPECT_EQ(images.out.find("bad.img"), std::string::npos) << images.out;
  const std::string sha1 = Sh("sha1sum DISK1.IMG | cut -c1-40").out;
  EXPECT_NE(images.out.find("<game name=\"t.tar/box.zip//disks/set1.zip//DISK1.IMG\">\n"
                            "\t\t<description>TRUSTED</description>\n"
                            "\t\t<rom name=\"DISK1.IMG\" size=\"1474560\" crc=\""),
            std::string::npos)
      << images.out;
  EXPECT_NE(images.out.find("sha1=\"" + sha1.substr(0, 40) + "\"/>"), std::string::npos);
}

TEST_F(Trust, CheckFindsEachRomByItsStrongestHashInTheContainerTheSectorsOrAFile) {
  MakeDiskette("DISK.IMG");
  ASSERT_EQ(Sh("mkdir -p col && dsktrans -itype raw -otype imd DISK.IMG col/disk.imd >/dev/null "
               "2>&1 && zip -q col/z.zip DISK.IMG && mkfs.fat -C col/other.img 720 >/dev/null")
                .status,
            0);
  ASSERT_EQ(Run("scan col").status, 0);  // ids: disk.imd 1, other.img 2, z.zip 3
  // Cuts the output at its first space, which leaves the hash alone from the "hash  name" line of
  // sha1sum and md5sum.
  auto first = [&](const std::string& command) {
    std::string out = Sh(command).out;
    return out.substr(0, out.find(' '));
  };
  const std::string sha1 = first("sha1sum DISK.IMG"), md5 = first("md5sum DISK.IMG");
  // A gzip stream ends with the CRC-32 and then the length, four bytes each and little-endian. od
  // reads the first four of the last eight as one number in the machine's byte order, and the
  // final echo supplies the space at which the lambda cuts.
  const std::string crc = first(
      "gzip -c DISK.IMG | tail -c8 | od -An -tx4 -N4 | tr -d ' \\n'; "
      "echo ' '");
  const std::string raw = " size=\"1474560\" crc=\"" + crc + "\"";
  // What follows "disk 1 " in the expected reports. The IMD file differs from the raw image byte
  // for byte, so it matches by its sectors; the zip member is the raw image itself.
  const std::string held = scratch_.path() + "/col/disk.imd (sectors), disk 3 " + scratch_.path() +
                           "/col/z.zip//DISK.IMG (container)";
  // Each row is a DAT's text, the part of the report it must bring, and the status. In wrong.dat
  // the CRC matches but the sha1 does not, and the stronger hash decides: the set is missing and
  // the status 1.
  const struct {
    const char* file;
    std::string dat;
    std::string says;
    int status;
  } cases[] = {
      {"raw.dat",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
       "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile><header><name>Raw"
       "</name></header><game name=\"Work (1993)\"><rom name=\"Work (1993).img\"" +
           raw + " md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"/></game></datafile>",
       "complete  Work (1993)\n  Work (1993).img: disk 1 " + held + "\n", 0},
      {"crc.dat",
       "<datafile><machine name=\"Work\"><rom name=\"w.img\"" + raw + "/></machine></datafile>",
       "complete  Work\n  w.img: disk 1 " + held + "\n", 0},
      {"wrong.dat",
       "<datafile><game name=\"Work\"><rom name=\"w.img\"" + raw +
           " sha1=\"0123456789abcdef0123456789abcdef01234567\"/></game><game name=\"Files\">"
           "<rom name=\"README.TXT\" size=\"6\" crc=\"363a3020\"/></game></datafile>",
       "missing   Work\n  w.img: mismatch: crc32 matches, sha1 differs (disk 1 " + scratch_.path() +
           "/col/disk.imd (sectors))\ncomplete  Files\n  README.TXT: disk 1 " + scratch_.path() +
           "/col/disk.imd \\README.TXT (file), disk 3",
       1},
      {"text.zip",
       "clrmamepro (\n\tname \"Text\"\n)\n\ngame (\n\tname \"Work\"\n\trom ( name \"w.img\" size "
       "1474560 crc " +
           crc + " sha1 " + sha1 + " )\n)\n",
       "complete  Work\n  w.img: disk 1 " + held + "\n", 0},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the shell moves or zips it.
    std::ofstream(scratch_ / "dat") << c.dat;
    std::string file = c.file;
    // Inside text.zip the member is called just "dat", with no suffix to tell its format. The
    // moved files stay in the folder, and wrong.dat is used again below.
    ASSERT_EQ(Sh(file == "text.zip" ? "zip -q text.zip dat" : "mv dat " + file).status, 0);
    Ran check = Run("check " + file);
    EXPECT_EQ(check.status, c.status) << file << check.err;
    EXPECT_NE(check.out.find(c.says), std::string::npos) << file << "\n" << check.out;
    EXPECT_NE(check.out.find("in no set disk 2 " + scratch_.path() + "/col/other.img\n"),
              std::string::npos)
        << file << "\n"
        << check.out;
  }

  // The fixdat of a DAT with one set not held holds that set alone.
  Ran fix = Run("check --json --fixdat fix.dat wrong.dat");
  EXPECT_EQ(fix.status, 1);
  // From wrong.dat: Files is complete with its one rom matched, while the only rom of Work is
  // mismatched, which counts that set as missing and not as partial.
  EXPECT_NE(fix.out.find("\"summary\":{\"sets\":2,\"complete\":1,\"partial\":0,\"missing\":1,"
                         "\"roms\":2,\"matched\":1,\"mismatched\":1"),
            std::string::npos)
      << fix.out;
  EXPECT_EQ(Sh("xmllint --xpath 'count(//game)' fix.dat").out, "1\n");
  EXPECT_EQ(Sh("xmllint --xpath 'string(//game/@name)' fix.dat").out, "Work\n");
  // Both the game block and the rom block inside it are left open, so the text ends before either
  // is closed.
  ASSERT_EQ(Sh("printf 'game ( name \"x\" rom ( name \"y\" ' >cut.dat").status, 0);
  Ran cut = Run("check cut.dat");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("cut.dat: a block is never closed"), std::string::npos) << cut.err;
}

}  // namespace
}  // namespace catalogue
