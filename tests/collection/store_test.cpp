// The catalogue file: what it refuses to open (and leaves as it was), and a disk recorded again
// in place.

#include "collection/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "collection/schema.h"
#include "drives/temp_folder.h"

namespace catalogue {
namespace {

using Scratch = drives::testing::TempFolder;

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs the statements over a plain SQLite connection, so a test can make or alter a file without
// going through Store.
void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// Each case makes a file, notes its bytes, and expects the open to throw a StoreError that names
// both the cause and the path.
TEST(CatalogueFile, RefusesWhatIsNoCatalogueOfThisSchemaAndLeavesItAsItWas) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    Access access;
    const char* says;
  } cases[] = {
      {"text file", [](const std::string& p) { std::ofstream(p) << "disk list\n"; }, Access::kRead,
       "not an SQLite database"},
      {"another program's database", [](const std::string& p) { Sql(p, "CREATE TABLE t(x)"); },
       Access::kWrite, "another program"},
      {"newer schema",
       [](const std::string& p) {
         { Store made(p, Access::kWrite); }
         // The Store above is closed by its own scope before this second connection writes. One
         // more than the current version keeps the case valid when the schema moves on.
         Sql(p, "PRAGMA user_version = " + std::to_string(CurrentSchemaVersion() + 1));
       },
       Access::kRead, "newer"},
      {"read-only catalogue",
       [](const std::string& p) {
         { Store made(p, Access::kWrite); }
         chmod(p.c_str(), 0444);
       },
       Access::kWrite, "read-only"},
  };
  for (const auto& c : cases) {
    Scratch scratch;
    std::string path = scratch / "catalogue.sqlite";
    c.make(path);
    std::string before = Slurp(path);
    try {
      Store store(path, c.access);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << c.name;
    }
    // Compared after the failed open, so even a changed header byte would show.
    EXPECT_EQ(Slurp(path), before) << c.name;
  }
}

TEST(CatalogueFile, ReadingNeedsAnExistingCatalogueAndMakesNone) {
  Scratch scratch;
  // The second check matters because SQLite by default creates a database that it is asked to open
  // and does not find.
  EXPECT_THROW(Store(scratch / "none.sqlite", Access::kRead), StoreError);
  EXPECT_FALSE(std::filesystem::exists(scratch / "none.sqlite"));
}

// Makes the same disk, by image path, with README.TXT and one other file. The argument must have
// at least 11 characters, as copy_n reads that many: eight of name and three of extension, padded
// with spaces and without a dot, as in "OLD     DAT".
DiskRecord TwoFiles(const char* second) {
  DiskRecord disk;
  disk.image = "/images/one.img";
  disk.kind = "image";
  FileRecord file;
  std::copy_n("README  TXT", 11, file.name.begin());
  disk.files.push_back(file);
  std::copy_n(second, 11, file.name.begin());
  disk.files.push_back(file);
  return disk;
}

// POSIX drops all of a process's record locks on a file as soon as the process closes any
// descriptor of it. A second Store that is opened and closed must therefore not cost the writer
// its locks.
TEST(CatalogueFile, OpeningItAgainKeepsTheLocksThisProcessHolds) {
  Scratch scratch;
  std::string path = scratch / "c.sqlite";
  Store writer(path, Access::kWrite);
  writer.Record(TwoFiles("OLD     DAT"));
  // A second look at the file (a reader, a checkpointer) in the same process, closed again.
  { Store reader(path, Access::kRead); }
  { Store again(path, Access::kWrite); }
  // Another program that reads it and ends does not take the writer for gone: it leaves the
  // log the writer commits into.
  ASSERT_EQ(std::system(("sqlite3 '" + path + "' 'SELECT count(*) FROM disk' >/dev/null").c_str()),
            0);
  // SQLite deletes the log when the last connection closes, so its presence shows that the other
  // program still saw the writer's locks.
  EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
  writer.Record(TwoFiles("NEW     DAT"));
  // Two and not four: the second recording has the same image path and replaces the first one's
  // entries. A fresh reader also sees that the commit arrived.
  EXPECT_EQ(Store(path, Access::kRead).db().QueryInt("SELECT count(*) FROM entry"), 2);
}

TEST(CatalogueFile, AReadOnlyCatalogueIsReadWithoutMakingAFileBesideIt) {
  Scratch scratch;
  std::string path = scratch / "c.sqlite";
  { Store(path, Access::kWrite).Record(TwoFiles("OLD     DAT")); }
  // Removing a file that is not there is no error, so this holds whether or not closing the Store
  // left the log and its index behind.
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  chmod(path.c_str(), 0444);
  EXPECT_EQ(Store(path, Access::kRead).db().QueryInt("SELECT count(*) FROM entry"), 2);
  EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  // Made writable again, it is written as before.
  chmod(path.c_str(), 0644);
  // There is nothing to compare here; an exception from the open or from Record would fail the
  // test.
  Store(path, Access::kWrite).Record(TwoFiles("NEW     DAT"));
}

TEST(CatalogueFile, AFullDiskIsToldWithTheCatalogueItFilled) {
  Scratch scratch;
  std::string path = scratch / "c.sqlite";
  Store store(path, Access::kWrite);
  // As a full disk would: the file may grow no further.
  store.db().Execute("PRAGMA max_page_count = " +
                     std::to_string(store.db().QueryInt("PRAGMA page_count")));
  DiskRecord disk = TwoFiles("OLD     DAT");
  try {
    // A new image path each time adds a disk instead of replacing one. The first few may still fit
    // into free space in existing pages, and the bound ends the loop if the limit never bites.
    for (int i = 0; i < 1000; ++i) {
      disk.image = "/images/" + std::to_string(i) + ".img";
      store.Record(disk);
    }
    ADD_FAILURE() << "never full";
  } catch (const StoreError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": database or disk is full");
  }
}

TEST(CatalogueFile, RecordingADiskAgainReplacesItInPlaceAndKeepsItsNote) {
  Scratch scratch;
  Store store(scratch / "c.sqlite", Access::kWrite);
  std::int64_t id = store.Record(TwoFiles("OLD     DAT"));
  store.SetNote(id, {"Work disk", "first", std::nullopt});
  // The image path is the same, so the row and its id stay, and the note attached to that id stays
  // with them.
  EXPECT_EQ(store.Record(TwoFiles("NEW     DAT")), id);
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM disk"), 1);
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM entry"), 2);
  // The search text must follow the entries: the old name is gone from it, and the new one is
  // found with its padding dropped and a dot before the extension.
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM entry_text WHERE key LIKE '%OLD%'"), 0);
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM entry_text WHERE key LIKE '%new.d%'"), 1);
  EXPECT_EQ(store.Note(id).name, "Work disk");
  // Index 1 is the file given to TwoFiles; index 0 is README.TXT in both recordings.
  EXPECT_EQ(store.Load(id).files[1].name[0], 'N');
}

}  // namespace
}  // namespace catalogue
