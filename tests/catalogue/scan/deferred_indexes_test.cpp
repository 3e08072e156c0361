// The indexes a scan that adds much builds at its end: what a search finds meanwhile, and that
// what a scan ended early left unbuilt is built by the next writer, whole and once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/program_run.h"
#include "catalogue/scan/scan_indexes.h"
#include "collection/deferred_index.h"
#include "collection/disk_record.h"
#include "collection/search.h"
#include "collection/store.h"

namespace catalogue {
namespace {

using testing::InScratch;

/// A disk of `image` holding a folder and two files; the second file's hash is `sha1_byte`
/// throughout, so that two disks given one byte hold a file twice.
DiskRecord Disk(const std::string& image, const char* first, const char* second,
                std::uint8_t sha1_byte) {
  DiskRecord disk;
  disk.image = image;
  disk.kind = "image";
  FileRecord file;
  std::copy_n("GAMES      ", 11, file.name.begin());
  file.attributes = 0x10;
  disk.files.push_back(file);
  file.attributes = 0x20;
  file.parent = 0;
  file.size = 4096;
  std::copy_n(first, 11, file.name.begin());
  file.hashes = Hashes{1, {}, {}};
  disk.files.push_back(file);
  std::copy_n(second, 11, file.name.begin());
  Hashes hashes;
  hashes.sha1.fill(sha1_byte);
  file.hashes = hashes;
  disk.files.push_back(file);
  return disk;
}

/// What each search finds: its hits' paths, disk by disk.
std::vector<std::string> Finds(Store& store) {
  std::vector<std::string> found;
  for (const char* pattern : {"ook", "OO", "*.DAT", "?ILE*.*", "BOOK.TXT", "FILE"}) {
    std::string hits = std::string(pattern) + ":";
    for (const Hit& hit : Search(store, {pattern})) {
      hits += " " + std::to_string(hit.disk) + hit.path;
    }
    found.push_back(hits);
  }
  return found;
}

/// Whether the text index holds exactly the entries, each once (SQLite's own check of it).
bool TextIndexWhole(Store& store) {
  try {
    store.db().Execute("INSERT INTO entry_text(entry_text) VALUES ('integrity-check')");
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

std::int64_t Put(Store& store) {
  return store.db().QueryInt(
      "SELECT (SELECT count(*) FROM deferred_index) + "
      "(SELECT count(*) FROM text_pending)");
}

class DeferredIndex : public InScratch {
 protected:
  /// Records the disks of a scan: one changed in place and one forgotten again on the way, the
  /// way a rescan and an archive's members that are gone do.
  void RecordDisks(Store& store) {
    store.Record(Disk("/c/one.img", "FILE1   DAT", "BOOK    TXT", 7));
    store.Record(Disk("/c/two.img", "FILE2   DAT", "NOTES   DOC", 7));
    std::int64_t gone = store.Record(Disk("/c/three.img", "GONE    DAT", "X       COM", 8));
    store.Record(Disk("/c/two.img", "FILE2   DAT", "COOKBOOKTXT", 9));
    store.Forget(gone);
  }
};

TEST_F(DeferredIndex, ASearchDuringTheScanFindsWhatItFindsAfterIt) {
  std::vector<std::string> expected;
  {
    Store store(scratch_ / "plain.sqlite", Access::kWrite);
    store.Record(Disk("/c/old.img", "FILE0   DAT", "OOK     BAT", 7));
    RecordDisks(store);
    expected = Finds(store);
  }
  Store store(Catalogue(), Access::kWrite);
  store.Record(Disk("/c/old.img", "FILE0   DAT", "OOK     BAT", 7));
  DeferredIndexes deferred(store);
  RecordDisks(store);
  EXPECT_EQ(IndexedBy(store.db(), "entry_key"), "");
  EXPECT_TRUE(TextPending(store.db()));
  {
    Store reader(Catalogue(), Access::kRead);
    EXPECT_EQ(Finds(reader), expected);
    EXPECT_EQ(Put(reader), 7) << "five indexes and two disks wait";
  }
  // A file held twice is found without the hash index.
  testing::Ran dupes = Sh(std::string(QUORVENT_CATALOGUE_BINARY) + " dupes </dev/null");
  EXPECT_EQ(dupes.status, 0) << dupes.err;
  EXPECT_NE(dupes.out.find("BOOK.TXT"), std::string::npos) << dupes.out;
  deferred.Finish();
  EXPECT_EQ(Put(store), 0);
  EXPECT_EQ(IndexedBy(store.db(), "entry_key"), "INDEXED BY entry_key ");
  EXPECT_TRUE(TextIndexWhole(store));
  EXPECT_EQ(Finds(store), expected);
}

// A scan of hundreds of disks puts off the indexes but writes the text index as it goes: a search
// finds the same meanwhile, and the end builds the indexes alone.
TEST_F(DeferredIndex, AScanThatKeepsTheTextAsItGoesFindsTheSame) {
  std::vector<std::string> expected;
  {
    Store store(scratch_ / "plain.sqlite", Access::kWrite);
    RecordDisks(store);
    expected = Finds(store);
  }
  EXPECT_FALSE(WorthDeferringText(500));
  EXPECT_TRUE(WorthDeferringText(20000));
  Store store(Catalogue(), Access::kWrite);
  DeferredIndexes deferred(store, false);
  RecordDisks(store);
  EXPECT_EQ(IndexedBy(store.db(), "entry_key"), "");
  EXPECT_FALSE(TextPending(store.db()));
  {
    Store reader(Catalogue(), Access::kRead);
    EXPECT_EQ(Finds(reader), expected);
  }
  deferred.Finish();
  EXPECT_EQ(Put(store), 0);
  EXPECT_EQ(IndexedBy(store.db(), "entry_key"), "INDEXED BY entry_key ");
  EXPECT_EQ(Finds(store), expected);
}

TEST_F(DeferredIndex, WhatAScanEndedEarlyLeftIsBuiltByTheNextWriterOnce) {
  {
    Store store(Catalogue(), Access::kWrite);
    store.Record(Disk("/c/old.img", "FILE0   DAT", "OOK     BAT", 7));
    // As a scan killed before its end leaves it.
    DeferIndexes(store.db());
    store.set_text_deferred(true);
    RecordDisks(store);
  }
  {
    // A reader builds nothing.
    Store reader(Catalogue(), Access::kRead);
    EXPECT_EQ(Put(reader), 7);
  }
  {
    // A second scan that does not put its text off records a disk the first one put off.
    Store store(Catalogue(), Access::kWrite);
    EXPECT_EQ(Put(store), 0);
    EXPECT_TRUE(TextIndexWhole(store));
    DeferIndexes(store.db());
    store.set_text_deferred(true);
    store.Record(Disk("/c/four.img", "FILE4   DAT", "BOOK    TXT", 7));
    store.set_text_deferred(false);
    store.Record(Disk("/c/four.img", "FILE4   DAT", "BOOKS   TXT", 7));
    EXPECT_FALSE(TextPending(store.db()));
  }
  Store store(Catalogue(), Access::kWrite);
  EXPECT_EQ(Put(store), 0);
  EXPECT_TRUE(TextIndexWhole(store));
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                                "name IN ('entry_key', 'entry_long_key', 'entry_crc32', "
                                "'entry_md5', 'entry_sha1')"),
            5);
  EXPECT_EQ(store.db().QueryInt("SELECT count(*) FROM entry_text WHERE entry_text MATCH '\"OKS\"'"),
            1);
}

}  // namespace
}  // namespace catalogue
