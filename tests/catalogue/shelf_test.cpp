// Where each diskette is kept and its tags, as a collector notes them and finds by them, and a
// disk's long names and folders as show gives them, on images made here with mkfs.fat and mcopy.

#include <gtest/gtest.h>

#include <string>

#include "catalogue/program_run.h"

namespace catalogue {
namespace {

using testing::Ran;

class Shelf : public testing::WithImageTools {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sh("printf 'q1\\n' >'Quarterly report.doc' && printf d >DOOM.EXE && "
                 "touch -d '1993-06-14 09:12' * && "
                 "for n in games tools; do mkfs.fat -C -n $n $n.img 1440 >/dev/null && "
                 "mcopy -m -i $n.img 'Quarterly report.doc' :: && "
                 "mmd -i $n.img ::GAMES && mcopy -m -i $n.img DOOM.EXE ::GAMES; done && " +
                 Program() + " scan games.img tools.img")
                  .status,
              0);
  }
};

TEST_F(Shelf, AWildcardFindsEitherNameOnceWithOrWithoutAPrefix) {
  const struct {
    const char* pattern;
    const char* finds;  // the image of every hit, one a line
  } cases[] = {
      {"'quarterly*'", "games.img\ntools.img\n"},  // the long name alone, from a prefix
      {"'?uarterly*'", "games.img\ntools.img\n"},  // the long name alone, with no prefix
      {"'quar*'", "games.img\ntools.img\n"},       // both names: each file once
      {"'?uar*'", "games.img\ntools.img\n"},       // both names, with no prefix
      {"'doo?.*'", "games.img\ntools.img\n"},      // an 8.3 name with no long name
      {"'quarterly?'", ""},
  };
  for (const auto& c : cases) {
    Ran found = Catalogue("find " + std::string(c.pattern) + " | cut -d' ' -f5 | sed 's,.*/,,'");
    EXPECT_EQ(found.out, c.finds) << c.pattern;
  }
}

TEST_F(Shelf, NotedPlacesAndTagsChooseTheDisksFindLooksAt) {
  ASSERT_EQ(
      Catalogue("note games.img --location 'Box 3, slot 12' --tag games --tag 'bad sector'").status,
      0);
  ASSERT_EQ(Catalogue("note tools.img --location 'Box 4' --tag drivers").status, 0);
  Ran untag = Catalogue("note tools.img --untag drivers --untag nothing");
  EXPECT_EQ(untag.status, 0);
  EXPECT_NE(untag.err.find("had no tag 'nothing'"), std::string::npos) << untag.err;
  EXPECT_NE(untag.out.find("location   Box 4\ntags       \n"), std::string::npos) << untag.out;

  const struct {
    const char* words;
    const char* finds;  // the image of every hit, one a line
  } cases[] = {
      {"find --tag GAMES", "games.img\ngames.img\ngames.img\n"},
      {"find --tag 'bad sector' doom", "games.img\n"},
      {"find --location 'box 4' quarterly", "tools.img\n"},
      {"find --location box doom", "games.img\ntools.img\n"},
      {"find --tag drivers", ""},
  };
  for (const auto& c : cases) {
    Ran found = Catalogue(std::string(c.words) + " | cut -d' ' -f5 | sed 's,.*/,,'");
    EXPECT_EQ(found.out, c.finds) << c.words;
  }
  // labels chooses by them too.
  const struct {
    const char* choice;
    const char* prints;
    const char* leaves_out;
  } label_cases[] = {{"--tag 'BAD SECTOR'", "games", "tools"},
                     {"--location 'box 4'", "tools", "games"}};
  for (const auto& c : label_cases) {
    // A printer file is added to, as a printer's queue is: each run has its own.
    Ran labels = Catalogue(std::string("labels --dry-run --printer ") + c.prints + ".prn " +
                           c.choice + " && cat " + c.prints + ".prn");
    EXPECT_EQ(labels.status, 0) << c.choice << labels.err;
    EXPECT_NE(labels.out.find(c.prints), std::string::npos) << c.choice;
    EXPECT_EQ(labels.out.find(c.leaves_out), std::string::npos) << c.choice;
  }
  Ran refused = Catalogue("note games.img --tag 'a,b' --location elsewhere");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("a tag holds no comma; nothing was noted"), std::string::npos);

  Ran shown = Catalogue("show games.img");
  EXPECT_NE(shown.out.find("location      Box 3, slot 12\ntags          bad sector, games\n"),
            std::string::npos)
      << shown.out;
  // The listing as DIR prints it (8.3 names alone), then the long names.
  EXPECT_NE(shown.out.find("QUARTE~1 DOC        3   6-14-93   9:12a\r\n"), std::string::npos);
  EXPECT_NE(shown.out.find(" bytes free\r\n\nLong names:\n  QUARTE~1.DOC  Quarterly report.doc\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(Catalogue("show --listing games.img").out.find("Long names"), std::string::npos);

  // Every export carries them.
  const struct {
    const char* format;
    const char* holds;
  } exports[] = {
      {"csv", ",Quarterly report.doc,\"Box 3, slot 12\",\"bad sector, games\"\r\n"},
      {"jsonl", "\"long_name\":\"Quarterly report.doc\""},
      {"jsonl", "\"location\":\"Box 3, slot 12\",\"tags\":[\"bad sector\",\"games\"]}"},
      {"dfxml", "<filename>\\Quarterly report.doc</filename>"},
  };
  for (const auto& e : exports) {
    Ran exported = Catalogue(std::string("export --format ") + e.format);
    EXPECT_NE(exported.out.find(e.holds), std::string::npos) << e.format << "\n" << exported.out;
  }
}

TEST_F(Shelf, TheViewsReadPlainlyInSqlite) {
  ASSERT_EQ(Catalogue("note games.img --location 'Box 3' --tag games --tag dos").status, 0);
  const struct {
    const char* query;
    const char* gives;
  } cases[] = {
      {"SELECT path, long_name, date, sha1 FROM files LIMIT 1",
       "QUARTE~1.DOC|Quarterly report.doc|1993-06-14T09:12:00|"
       "f8ca3377d523de4975d10b9d8cdd231207d88852\n"},
      {"SELECT path, size, directory, crc32 IS NULL FROM files WHERE disk = 2 ORDER BY id",
       "QUARTE~1.DOC|3|0|0\nGAMES|0|1|1\nGAMES\\DOOM.EXE|1|0|0\n"},
      {"SELECT label, substr(image, -9), location, tags, entries, sector_sha1 = sha1 FROM disks "
       "WHERE id = 1",
       "games|games.img|Box 3|dos, games|3|1\n"},
      {"SELECT count(*) FROM labels", "0\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sh(std::string("sqlite3 c.sqlite \"") + c.query + "\"").out, c.gives) << c.query;
  }
}

TEST_F(Shelf, ShowListsOneFolderAsDirDoes) {
  Ran folder = Catalogue("show --listing games.img games");
  EXPECT_EQ(folder.status, 0) << folder.err;
  // "." and ".." carry the folder's own date, as DOS writes them.
  for (const char* line :
       {" Directory of  A:\\GAMES\r\n\r\n.            <DIR>      ", "\r\n..           <DIR>      ",
        "\r\nDOOM     EXE        1   6-14-93   9:12a\r\n        3 File(s)"}) {
    EXPECT_NE(folder.out.find(line), std::string::npos) << line << "\n" << folder.out;
  }
  Ran missing = Catalogue("show games.img '\\NOWHERE'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("has no folder \\NOWHERE"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace catalogue
