// extract and find --extract as a collector runs them, on images made here with mkfs.fat and
// mcopy (long names included) and dsktrans: the files against mcopy's own copy and the hashes
// the scan recorded, the raw image of an IMD against its sector hash, and names on a hand-made
// disk that would climb out of the folder or hold control bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

// Builds floppy images in a scratch folder, runs the catalogue program on them through a shell,
// and judges it by exit status, standard error and the files it leaves. Commands go through Sh, so
// they share one folder and one database; MakeDisk and ExpectRefused build on it. An image is
// scanned before it is extracted, which gives the extraction recorded hashes to compare with.
class Extract : public ::testing::Test {
 protected:
  Ran Sh(const std::string& command) {
    // TZ=UTC makes touch, mcopy and find agree on the clock times compared later.
    return testing::RunIn(
        scratch_, scratch_ / "c.sqlite",
        "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 TZ=UTC; " + command);
  }
  Ran Catalogue(const std::string& words) {
    return Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " " + words);
  }

  /// disk.img: long names in the root and in a folder, 8.3 names (one in lower case, which only
  /// the case flags keep), an empty file, DOS dates.
  void MakeDisk() {
    // Dates are set last, since adding a file to Reports would move that folder's own date.
    // Reports has no dot, so *.* misses it and it is named separately.
    ASSERT_EQ(Sh("mkdir -p in/Reports && printf 'q1 figures\\n' >'in/Quarterly report.doc' && "
                 "head -c 30000 /dev/urandom >in/Reports/'Annual summary 1994.txt' && "
                 "printf 'x' >in/Reports/PLAIN.TXT && printf y >in/Reports/lower.txt && "
                 ": >in/EMPTY.DAT && "
                 "touch -d '1994-03-01 10:20' in/Reports/* && "
                 "touch -d '1993-06-14 09:12' in/*.* in/Reports && "
                 "mkfs.fat -C -n COLLECTION disk.img 1440 >/dev/null && "
                 "mcopy -s -m -i disk.img in/* ::")
                  .status,
              0);
  }

  /// Runs `words`, which must end with status 1 saying `says` on standard error.
  void ExpectRefused(const std::string& words, const std::string& says) {
    Ran ran = Catalogue(words);
    EXPECT_EQ(ran.status, 1) << words;
    EXPECT_NE(ran.err.find(says), std::string::npos) << words << "\n" << ran.err;
  }

  Scratch scratch_;
};

TEST_F(Extract, WritesWhatMcopyCopiesWithItsDatesAndTheRecordedHashes) {
  MakeDisk();
  ASSERT_EQ(Catalogue("scan disk.img").status, 0);
  Ran extract = Catalogue("extract disk.img -o out");
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_NE(extract.err.find("5 files written to out"), std::string::npos) << extract.err;
  ASSERT_EQ(Sh("mkdir mc && mcopy -s -m -i disk.img '::*' mc/").status, 0);
  // The top folder is left out, as its date is just when it was made. Times stop at the minute
  // because FAT keeps seconds only in steps of two.
  const std::string times = "find . -mindepth 1 -printf '%p %TY-%Tm-%Td %TH:%TM\\n' | sort";
  // A difference in bytes, names or dates breaks the && chain and gives a non-zero status. The
  // final cat feeds the date checks below, which catch both copies agreeing on a wrong date.
  Ran compared = Sh("diff -r mc out && (cd mc && " + times + ") >mc.list && (cd out && " + times +
                    ") >out.list && diff mc.list out.list && cat out.list");
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  EXPECT_NE(compared.out.find("./Reports/Annual summary 1994.txt 1994-03-01 10:20"),
            std::string::npos)
      << compared.out;
  EXPECT_NE(compared.out.find("./Reports 1993-06-14 09:12"), std::string::npos) << compared.out;

  // Chosen by wildcard (either name), by a path on the disk, by a folder.
  const struct {
    // The single quotes are for the shell, which would otherwise expand wildcards and eat
    // backslashes.
    const char* patterns;
    const char* writes;
  } cases[] = {
      {"'*.DOC'", "Quarterly report.doc\n"},
      {"'quarte~1.doc'", "Quarterly report.doc\n"},
      {"'Reports\\PLAIN.TXT'", "Reports/PLAIN.TXT\n"},
      {"'\\REPORTS\\ANNUAL*.*' EMPTY.DAT", "EMPTY.DAT\nReports/Annual summary 1994.txt\n"},
      {"reports", "Reports/Annual summary 1994.txt\nReports/PLAIN.TXT\nReports/lower.txt\n"},
  };
  for (const auto& c : cases) {
    // Files left by the case before would be listed too, and one already there would be kept,
    // ending the run with status 1.
    Sh("rm -rf one");
    Ran chosen = Catalogue(std::string("extract disk.img ") + c.patterns + " -o one");
    EXPECT_EQ(chosen.status, 0) << c.patterns << "\n" << chosen.err;
    EXPECT_EQ(Sh("cd one && find . -type f | cut -c3- | LC_ALL=C sort").out, c.writes)
        << c.patterns;
  }
  ExpectRefused("extract disk.img NOTHERE.TXT -o one",
                "NOTHERE.TXT: no file or folder of the disk matches it");
}

TEST_F(Extract, KeepsAFileThereUnlessForcedAndNeverWritesThroughALink) {
  MakeDisk();
  ASSERT_EQ(Catalogue("scan disk.img").status, 0);
  // The disk's EMPTY.DAT has no bytes, so "mine" shows whether it was replaced.
  ASSERT_EQ(Sh("mkdir -p out elsewhere && printf mine >out/EMPTY.DAT && "
               "ln -s ../elsewhere out/Reports")
                .status,
            0);
  ExpectRefused("extract disk.img -o out",
                "out/EMPTY.DAT is there already: kept (--force replaces it)");
  EXPECT_EQ(Slurp(scratch_ / "out/EMPTY.DAT"), "mine");
  EXPECT_EQ(Sh("ls elsewhere").out, "") << "a file was written through the link";
  // These patterns leave Reports out, so the run does not meet the link and can end with 0.
  EXPECT_EQ(Catalogue("extract disk.img '*.DOC' EMPTY.DAT -o out --force").status, 0);
  EXPECT_EQ(Slurp(scratch_ / "out/EMPTY.DAT"), "");
}

TEST_F(Extract, SaysSoWhenAFileIsNoLongerWhatTheScanRecorded) {
  MakeDisk();
  ASSERT_EQ(Catalogue("scan disk.img").status, 0);
  // The new text has the old one's length, 11 bytes, and its date, so only the content gives the
  // change away.
  ASSERT_EQ(Sh("printf 'Q1 FIGURES\\n' >q && touch -d '1993-06-14 09:12' q && "
               "mcopy -o -m -i disk.img q '::Quarterly report.doc'")
                .status,
            0);
  ExpectRefused("extract disk.img '*.doc' -o out", "differs from the catalogue's");
  EXPECT_EQ(Slurp(scratch_ / "out/Quarterly report.doc"), "Q1 FIGURES\n");
}

TEST_F(Extract, AnImdAsARawImageIsItsSectorsAndMtoolsListsIt) {
  MakeDisk();
  ASSERT_EQ(Sh("dsktrans -itype raw -otype imd disk.img disk.imd >/dev/null 2>&1").status, 0);
  ASSERT_EQ(Catalogue("scan disk.imd").status, 0);
  Ran image = Catalogue("extract --image disk.imd -o raw.img");
  EXPECT_EQ(image.status, 0) << image.err;
  // SQLite's hex() gives capitals where sha1sum gives small letters, hence lower().
  Ran sector = Sh("sqlite3 c.sqlite 'SELECT lower(hex(sector_sha1)) FROM disk'");
  Ran written = Sh("sha1sum raw.img | cut -c1-40");
  EXPECT_EQ(written.out, sector.out);
  EXPECT_NE(image.err.find(written.out.substr(0, 40) + " is the disk's sector hash"),
            std::string::npos)
      << image.err;
  EXPECT_EQ(Sh("cmp raw.img disk.img").status, 0);
  EXPECT_NE(Sh("mdir -i raw.img ::").out.find("Quarterly report.doc"), std::string::npos);
  ExpectRefused("extract --image disk.imd -o raw.img", "raw.img is there already");

  Ran found = Catalogue("find --extract got quarterly");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(Slurp(scratch_ / "got/1-COLLECTION/Quarterly report.doc"), "q1 figures\n");
}

/// Writes `name` (ASCII, at most 13 characters) over the long name whose slot holds the five
/// characters `first5` first, ended as a long name ends.
void SetLongName(std::string& image, const std::string& first5, const std::string& name) {
  std::string wanted;
  // Long names are stored as UTF-16LE, so a zero byte follows each ASCII character; the 8.3 entry
  // cannot match this.
  for (char c : first5) wanted += std::string{c, '\0'};
  const std::size_t at = image.find(wanted);
  ASSERT_NE(at, std::string::npos) << first5;
  // The name starts at byte 1 of its slot, after the sequence number.
  const std::size_t slot = at - 1;
  // Low-byte offsets of the 13 characters in a 32-byte slot. The gaps hold the attribute, type,
  // checksum and cluster fields, which stay as they were so that the slot still belongs to its 8.3
  // entry.
  static const std::size_t kUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t k = 0; k < 13; ++k) {
    // ".." becomes two dots, one zero and ten 0xFFFF; a name of exactly 13 characters gets no
    // terminator.
    std::uint16_t unit = k < name.size()    ? static_cast<unsigned char>(name[k])
                         : k == name.size() ? 0
                                            : 0xFFFF;
    image[slot + kUnits[k]] = static_cast<char>(unit & 0xFF);
    image[slot + kUnits[k] + 1] = static_cast<char>(unit >> 8);
  }
}

TEST_F(Extract, NamesThatWouldClimbOutOrHoldControlBytesAreMadeSafe) {
  // The three names of 12 characters are too long for 8.3 yet fit one long-name slot, which
  // SetLongName relies on.
  ASSERT_EQ(Sh("mkfs.fat -C -n HOSTILE h.img 1440 >/dev/null && printf 1 >a && printf 2 >b && "
               "printf 3 >c && printf 4 >d && mcopy -i h.img a ::dotdot_name1 && "
               "mcopy -i h.img b ::slash_name12 && mcopy -i h.img c ::EVILNAME.TXT && "
               "mcopy -i h.img d ::bell_name123")
                .status,
            0);
  std::string image = Slurp(scratch_ / "h.img");
  SetLongName(image, "dotdo", "..");
  SetLongName(image, "slash", "../../x/y");
  SetLongName(image, "bell_", "a\x07\x1b[2Jb");
  const std::size_t evil = image.find("EVILNAMETXT");
  ASSERT_NE(evil, std::string::npos);
  // The replacement is also 11 bytes, so nothing after it shifts. The literal is split because
  // \x01A would be read as one hex escape.
  image.replace(evil, 11,
                "EV/L\x01"
                "AMETXT");
  std::ofstream(scratch_ / "h.img", std::ios::binary) << image;
  ASSERT_EQ(Catalogue("scan h.img").status, 0);
  Ran extract = Catalogue("extract h.img -o deep/out");
  EXPECT_EQ(extract.status, 0) << extract.err;
  // The whole scratch folder is listed, not just deep/out, so a file that climbed out would show.
  // Slashes and control bytes turn into underscores: "../../x/y" gives ".._.._x_y", while ".."
  // alone gives "__".
  EXPECT_EQ(Sh("find . -type f ! -name 'c.sqlite*' | LC_ALL=C sort").out,
            "./a\n./b\n./c\n./d\n./deep/out/.._.._x_y\n./deep/out/EV_L_AME.TXT\n"
            "./deep/out/__\n./deep/out/a__[2Jb\n./err.txt\n./h.img\n./out.txt\n");
  EXPECT_EQ(Slurp(scratch_ / "deep/out/__"), "1");
  EXPECT_EQ(Slurp(scratch_ / "deep/out/.._.._x_y"), "2");
}

}  // namespace
}  // namespace catalogue
