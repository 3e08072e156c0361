// export --format html -o DIR on a made-up collection: hostile names stay text, the HTML is what
// tidy takes, the index stays light, and a second export writes again only what changed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "catalogue/exports/site/site_export.h"
#include "catalogue/exports/site/site_folder.h"
#include "catalogue/exports/site_collection.h"
#include "catalogue/program_run.h"
#include "collection/hashes.h"
#include "collection/history.h"
#include "collection/shelf.h"
#include "collection/store.h"

namespace catalogue {
namespace {

using testing::Ran;
using testing::Scratch;
using testing::Slurp;

namespace fs = std::filesystem;

/// The inode of every file of the site: a file written again is a new file renamed into place.
std::map<std::string, ino_t> Inodes(const std::string& site) {
  // Keyed by the path relative to the site, such as "disks/5.html", so that the maps of two
  // exports can be compared entry by entry. Folders are left out, as their inodes tell nothing
  // about whether a file was written again.
  std::map<std::string, ino_t> inodes;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    struct stat info {};
    stat(entry.path().c_str(), &info);
    if (S_ISREG(info.st_mode)) inodes[fs::relative(entry.path(), site).string()] = info.st_ino;
  }
  return inodes;
}

// A catalogue open for writing and the folder it is exported to, both in one scratch folder. Tests
// change the store between calls of Export() and look at what became of the files.
class Site : public ::testing::Test {
 protected:
  Site() : store_(scratch_ / "c.sqlite", Access::kWrite) {}

  void Export() { ExportSite(store_, site_); }
  std::string Read(const std::string& name) { return Slurp(site_ + "/" + name); }

  // Declared before the store and the site's path, since both are initialised from it; being
  // destroyed last, it also outlives the open store.
  Scratch scratch_;
  Store store_;
  std::string site_ = scratch_ / "site";
};

TEST_F(Site, HostileNamesAndLabelsStayTextInTheIndexAndTheDiskPage) {
  // The last of the three is the hostile one, hence disks/3.html below, while disk 1 gets its
  // hostile text through the note, the location and the tags.
  testing::RecordCollection(store_, 3, true);
  store_.SetNote(1, {"</b><img src=x>", "Tom & \"Jerry\"", std::nullopt});
  SetLocation(store_.db(), 1, "Box <3> & co");
  AddTag(store_.db(), 1, "<i>games");
  AddTag(store_.db(), 1, "arcade");
  Export();
  const std::string index = Read("index.html");
  const std::string page = Read("disks/3.html");
  for (const std::string* html : {&index, &page}) {
    // The index does load scripts, so its own tags must carry attributes: a bare "<script>" here
    // could come only from a file's name.
    EXPECT_EQ(html->find("<script>"), std::string::npos);
    EXPECT_EQ(html->find("<b>\x1b"), std::string::npos);
    EXPECT_EQ(html->find('\x1b'), std::string::npos);
    EXPECT_EQ(html->find('\x07'), std::string::npos);
    EXPECT_NE(html->find("Content-Security-Policy\" content=\"default-src 'none'; "
                         "script-src 'self'; style-src 'self'; img-src 'self'"),
              std::string::npos);
  }
  // The label's control bytes as the screen's glyphs for them, its markup as text.
  EXPECT_NE(index.find("<b>\u2022&lt;b&gt;\u2190[2J&amp;X\u263a</b>"), std::string::npos) << index;
  EXPECT_NE(index.find("&lt;/b&gt;&lt;img src=x&gt;"), std::string::npos);
  EXPECT_NE(index.find("Tom &amp; &quot;Jerry&quot;"), std::string::npos);
  // The card sets each tag in an <i> of its own, so the tag that itself reads "<i>games" shows
  // whether the markup around a tag and the text within it are kept apart.
  EXPECT_NE(index.find("<p>Box &lt;3&gt; &amp; co <i>&lt;i&gt;games</i> <i>arcade</i></p>"),
            std::string::npos);
  EXPECT_NE(Read("disks/1.html").find("<dt>Tags</dt><dd>&lt;i&gt;games, arcade</dd>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>&lt;script&gt;.TXT</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;.TXT</td>"), std::string::npos);
  // `labels` would not print its name, which holds control bytes: the card and the page say so.
  for (const std::string* html : {&index, &page}) {
    EXPECT_NE(html->find("<span class=\"nolabel\">No label: the disk name &quot;\u2022&lt;b&gt;"),
              std::string::npos);
  }
  // The listing as DIR prints it.
  EXPECT_NE(page.find("\n Volume in drive A is \u2022&lt;b&gt;\u2190[2J&amp;X\u263a\n"),
            std::string::npos)
      << page;
  // The listing shows the name in capitals though it is stored as "<script>", which the table of
  // files above keeps. The size is the 8 bytes of "alert(1)".
  EXPECT_NE(page.find("\n&lt;SCRIPT&gt; TXT        8   6-14-93   9:12a\n"), std::string::npos);
  const std::string script = Read("search-index.js");
  // Here the markup stays as it is, because the browser reads this file as script and not as HTML;
  // what needs escaping is the backslash, doubled within the string.
  EXPECT_NE(script.find("\"\\\\<script>.TXT\""), std::string::npos) << script;
  EXPECT_NE(script.find("\"t\":\"\u2022<b>\u2190[2J&X\u263a\\u000a"), std::string::npos) << script;
}

TEST_F(Site, TheLastVerificationAndTheEarlierVersionsShow) {
  testing::RecordCollection(store_, 2, false);
  // Both stamps are fixed numbers and the expected text goes through LocalStamp as well, so the
  // test holds in any time zone.
  SaveVerification(store_.db(), 1, {1700000000, "changed", "\\README.TXT changed"});
  // The earlier version is made as disk 9, which is no seventh disk and so has just README.TXT and
  // its own file: the "2 files" of the history.
  SaveVersion(store_.db(), 1, testing::MadeDisk(9), 1690000000);
  Export();
  const std::string card = Read("index.html");
  EXPECT_NE(card.find("<p>Verified changed, " + LocalStamp(1700000000) + ": \\README.TXT changed"),
            std::string::npos)
      << card;
  const std::string page = Read("disks/1.html");
  EXPECT_NE(page.find("<h2>History</h2>\n<ol class=\"history\">\n<li>until " +
                      LocalStamp(1690000000) + ": 2 files</li>"),
            std::string::npos)
      << page;
  EXPECT_EQ(Read("disks/2.html").find("History"), std::string::npos);
}

TEST_F(Site, EachDiskShowsTheDatSetsItHoldsRomsOf) {
  testing::RecordCollection(store_, 8, false);
  // The very contents MadeDisk gives TREASURE.DAT and the own file of disk 7, the only one of
  // these eight disks to hold the treasure.
  const std::string gold = "gold", own = "disk 7";
  const Hashes treasure = HashBytes({reinterpret_cast<const std::uint8_t*>(gold.data()), 4});
  const Hashes seventh = HashBytes({reinterpret_cast<const std::uint8_t*>(own.data()), 6});
  auto rom = [](const char* name, const Hashes& hashes, std::size_t size) {
    return std::string("<rom name=\"") + name + "\" size=\"" + std::to_string(size) + "\" crc=\"" +
           HexCrc(hashes.crc32) + "\" sha1=\"" + Hex(hashes.sha1) + "\"/>";
  };
  // Treasure is complete on disk 7 and is shown without a count. Seventh has two roms there, but
  // GONE.DAT asks for 7 bytes with the hashes of a 6-byte file, so nothing matches it: 2 of 3. The
  // stream is a temporary, closed at the end of this statement, before the export reads the file.
  std::ofstream(scratch_ / "finds.dat")
      << "<?xml version=\"1.0\"?>\n<datafile><header><name>Finds &amp; more</name></header>"
      << "<game name=\"Treasure\">" << rom("TREASURE.DAT", treasure, 4) << "</game>"
      << "<game name=\"Seventh\">" << rom("TREASURE.DAT", treasure, 4)
      << rom("OWN00007.DAT", seventh, 6) << rom("GONE.DAT", seventh, 7) << "</game></datafile>";
  ExportSite(store_, site_, {scratch_ / "finds.dat"});
  const std::string index = Read("index.html");
  EXPECT_NE(index.find("<p>DAT Finds &amp; more: Treasure, Finds &amp; more: Seventh (2 of 3 "
                       "roms)</p>"),
            std::string::npos)
      << index;
  EXPECT_NE(Read("disks/7.html").find("<dt>DAT sets</dt>"), std::string::npos);
  EXPECT_EQ(Read("disks/6.html").find("DAT sets"), std::string::npos);
  std::ofstream(scratch_ / "broken.dat") << "<datafile><game";
  EXPECT_THROW(ExportSite(store_, scratch_ / "other", {scratch_ / "broken.dat"}), StoreError);
  // A DAT that cannot be read must stop the export before it makes the folder.
  EXPECT_FALSE(fs::exists(scratch_ / "other"));
}

TEST_F(Site, TidyTakesEveryPage) {
  if (std::system("command -v tidy >/dev/null") != 0) GTEST_SKIP() << "tidy is not installed";
  testing::RecordCollection(store_, 8, true);
  // Written straight into the row, since the made-up disks have no failure of their own.
  store_.db().Execute(
      "UPDATE disk SET failure = 'General failure reading drive A', "
      "reason = 'disk2.img: not a diskette' WHERE id = 2");
  Export();
  // Disk 1 is a plain one, disk 2 the failed one, disk 7 holds the treasure and disk 8 is the
  // hostile one.
  for (const char* page : {"index.html", "disks/1.html", "disks/2.html", "disks/7.html",
                           "disks/8.html", "duplicates.html", "unreadable.html"}) {
    // Tidy knows no loading="lazy" yet; every other warning or error counts.
    Ran tidy = testing::RunIn(
        scratch_, "", "tidy -errors -quiet --warn-proprietary-attributes no " + site_ + "/" + page);
    // Tidy exits with 1 for warnings and 2 for errors, so 0 means neither.
    EXPECT_EQ(tidy.status, 0) << page << "\n" << tidy.err;
  }
}

TEST_F(Site, ASecondExportWritesOnlyWhatChanged) {
  testing::RecordCollection(store_, 20, false);
  Export();
  const auto first = Inodes(site_);
  ASSERT_TRUE(first.count("labels/20.png"));
  Export();
  // Equal maps also mean that no file was added or removed.
  EXPECT_EQ(Inodes(site_), first) << "an export with nothing changed wrote files";

  store_.SetNote(5, {"Renamed", std::nullopt, std::nullopt});
  Export();
  const auto renamed = Inodes(site_);
  for (const auto& [name, inode] : first) {
    // Besides the disk's own page and picture, these are the files that gather all disks.
    // README.TXT is the same on every disk, so the page of duplicates has disk 5 in it too.
    const bool changed = name == "disks/5.html" || name == "labels/5.png" || name == "index.html" ||
                         name == "search-index.js" || name == "duplicates.html" ||
                         name == ".quorvent-site";
    // Checked both ways: a file that should have been written again and was not fails as well. The
    // old file is still in place while its replacement is made, so the two cannot share an inode.
    EXPECT_EQ(renamed.at(name) != inode, changed) << name;
  }
  EXPECT_NE(Read("index.html").find("Renamed"), std::string::npos);

  store_.Forget(20);
  Export();
  for (const char* gone : {"disks/20.html", "labels/20.png"}) {
    EXPECT_FALSE(fs::exists(site_ + "/" + gone)) << gone << " of a forgotten disk is still there";
  }
}

TEST_F(Site, TheIndexTakesUnder400BytesADisk) {
  testing::RecordCollection(store_, 200, false);
  // Every disk gets a full note, so that the cards are measured with text in them and not at their
  // barest.
  for (int disk = 1; disk <= 200; ++disk) {
    store_.SetNote(disk, {"GAMES DISK " + std::to_string(disk), "Arcade and card games, 1993",
                          "Box 3, second row from the left"});
  }
  Export();
  // The limit is 80000 bytes for the whole page, so the header and all else around the cards count
  // towards it.
  EXPECT_LT(fs::file_size(site_ + "/index.html"), 200u * 400) << Read("index.html");
}

TEST_F(Site, AFolderOfOtherFilesIsRefusedAndLeftAsItWas) {
  testing::RecordCollection(store_, 2, false);
  fs::create_directories(site_);
  // A name the export writes itself, so that overwriting it would show.
  std::ofstream(site_ + "/index.html") << "my own page";
  EXPECT_THROW(Export(), StoreError);
  EXPECT_EQ(Read("index.html"), "my own page");
  // The refusal must leave nothing of its own behind in the folder either.
  EXPECT_EQ(Inodes(site_).size(), 1u);
}

TEST_F(Site, TheCommandWritesTheSiteAndRefusesWhatDoesNotGoTogether) {
  testing::RecordCollection(store_, 2, false);
  const std::string program = QUORVENT_CATALOGUE_BINARY;
  // Status 2 is for options that do not go together, 1 for a DAT file that is not there. Each
  // message is looked for on standard error, the one of the successful export included.
  const struct {
    std::string words;
    int status;
    const char* says;
  } cases[] = {
      {"export --format html -o site", 0, "the site of 2 disks is in site: "},
      {"export --format html", 2, "--format html writes a site into -o DIR"},
      {"export --format csv -o site", 2, "only it takes -o"},
      {"export --format csv --dat x.dat", 2, "--dat FILE is for --format html"},
      {"export --format html -o site --dat missing.dat", 1, "missing.dat"},
  };
  for (const auto& c : cases) {
    // Run in the scratch folder, so "-o site" is the fixture's site_.
    Ran ran = testing::RunIn(scratch_, store_.path(), program + " " + c.words + " </dev/null");
    EXPECT_EQ(ran.status, c.status) << c.words << "\n" << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << c.words << "\n" << ran.err;
  }
  EXPECT_TRUE(fs::exists(site_ + "/disks/2.html"));
}

TEST_F(Site, ASecondExportIntoTheSameFolderAtOnceIsRefused) {
  testing::RecordCollection(store_, 2, false);
  // Holds the folder until the test ends, so the export below meets it while it is in use.
  SiteFolder first(site_);
  EXPECT_THROW(Export(), StoreError);
}

TEST_F(Site, TheListOfAnEarlierExportRemovesNothingOutsideTheSite) {
  testing::RecordCollection(store_, 2, false);
  Export();
  std::ofstream(scratch_ / "keep.txt") << "mine";
  // Appended, so the real entries stay. From the site, "../keep.txt" is the file just made; this
  // export writes no such page, so one that took the list at its word would remove it as a
  // leftover.
  std::ofstream(site_ + "/.quorvent-site", std::ios::app) << "0\t../keep.txt\n0\t/etc/hostname\n";
  Export();
  EXPECT_EQ(Slurp(scratch_ / "keep.txt"), "mine");
}

}  // namespace
}  // namespace catalogue
