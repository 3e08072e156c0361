#include "collection/deferred_index.h"

#include <utility>
#include <vector>

#include "collection/sqlite_db.h"

namespace catalogue {
namespace {

// The indexes whose keys come in no order: the names' and the hashes'. The disks' own indexes
// take a row a disk and the entries' disk index grows at its end; they stay.
constexpr const char kDeferred[] =
    "('entry_key', 'entry_long_key', 'entry_crc32', 'entry_md5', 'entry_sha1')";

// The cache of a connection while it builds an index: the sort of a million keys is held in
// memory instead of in temporary files (in KiB, as SQLite counts a negative size).
constexpr int kBuildCacheKiB = 65536;

}  // namespace

void DeferIndexes(Database& db) {
  Transaction transaction(db);
  std::vector<std::string> names;
  {
    Statement kept(db.handle(),
                   std::string("SELECT name FROM sqlite_schema WHERE type = 'index' AND name IN ") +
                       kDeferred);
    while (kept.Step()) names.push_back(kept.Text(0));
  }
  db.Execute(std::string("INSERT OR IGNORE INTO deferred_index SELECT name, sql FROM "
                         "sqlite_schema WHERE type = 'index' AND name IN ") +
             kDeferred);
  for (const std::string& name : names) db.Execute("DROP INDEX " + name);
  transaction.Commit();
}

void BuildDeferredIndexes(Database& db) {
  if (db.QueryInt("SELECT EXISTS (SELECT 1 FROM deferred_index) OR "
                  "EXISTS (SELECT 1 FROM text_pending)") == 0) {
    return;
  }
  const std::int64_t cache = db.QueryInt("PRAGMA cache_size");
  db.Execute("PRAGMA cache_size = -" + std::to_string(kBuildCacheKiB));
  if (TextPending(db)) {
    // The text first, which a search of a substring waits for most.
    Transaction transaction(db);
    db.Execute(
        "INSERT INTO entry_text(rowid, key, long_key) SELECT e.id, e.key, e.long_key FROM "
        "text_pending p CROSS JOIN entry e ON e.disk = p.disk");
    db.Execute("DELETE FROM text_pending");
    // Merged into one part: a search looks a trigram up in every part the table has, and a bulk
    // insert leaves a score of them.
    db.Execute("INSERT INTO entry_text(entry_text) VALUES ('optimize')");
    transaction.Commit();
  }
  for (;;) {
    Transaction transaction(db);
    Statement next(db.handle(), "SELECT name, sql FROM deferred_index LIMIT 1");
    if (!next.Step()) break;
    const std::string name = next.Text(0), sql = next.Text(1);
    // Made since by a writer that found it missing (it holds every entry then).
    if (IndexedBy(db, name).empty()) db.Execute(sql);
    Statement done(db.handle(), "DELETE FROM deferred_index WHERE name = ?");
    done.Bind(1, name).Step();
    transaction.Commit();
  }
  db.Execute("PRAGMA cache_size = " + std::to_string(cache));
}

void IndexDiskText(Database& db, std::int64_t disk, bool deferred) {
  if (deferred) {
    Loan note = db.Prepared("INSERT OR IGNORE INTO text_pending(disk) VALUES (?)");
    note->Bind(1, disk).Step();
    return;
  }
  // A disk another scan put off and this one records again is indexed here whole.
  Loan taken = db.Prepared("DELETE FROM text_pending WHERE disk = ?");
  taken->Bind(1, disk).Step();
  // The text index of all the disk's entries in one statement, far cheaper than a row at a time.
  Loan index = db.Prepared(
      "INSERT INTO entry_text(rowid, key, long_key) SELECT id, key, long_key FROM entry "
      "WHERE disk = ?");
  index->Bind(1, disk).Step();
}

std::string IndexedBy(Database& db, std::string_view name) {
  Loan there = db.Prepared("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name = ?");
  there->Bind(1, name);
  return there->Step() && there->Int(0) > 0 ? "INDEXED BY " + std::string(name) + " " : "";
}

bool TextPending(Database& db) { return db.QueryInt("SELECT EXISTS (SELECT 1 FROM text_pending)"); }

}  // namespace catalogue
