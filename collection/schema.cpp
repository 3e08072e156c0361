#include "collection/schema.h"

#include <string>

#include "collection/sqlite_db.h"
#include "collection/views.h"

namespace catalogue {
namespace {

// Version 1: disks and their entries. An entry's path on its disk is the chain of its parents;
// `key` is its "NAME.EXT" folded to upper case (names.h), indexed for prefixes and DOS wildcards
// (GLOB uses a plain index on a BINARY column) and, through a trigram table that holds no copy
// of the text, for substrings. Hashes are blobs, CRC32 an integer.
constexpr const char kVersion1[] = R"sql(
CREATE TABLE disk(
  id INTEGER PRIMARY KEY,
  image TEXT NOT NULL,
  member TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL,
  format TEXT NOT NULL DEFAULT '',
  file_size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  crc32 INTEGER, md5 BLOB, sha1 BLOB,
  sector_sha1 BLOB,
  failure TEXT, reason TEXT,
  root_label BLOB, boot_label BLOB, serial INTEGER, oem BLOB, media INTEGER,
  bytes_per_sector INTEGER, sectors_per_cluster INTEGER, total_sectors INTEGER,
  sectors_per_track INTEGER, heads INTEGER, free_bytes INTEGER,
  name TEXT, comment1 TEXT, comment2 TEXT,
  scanned INTEGER NOT NULL,
  UNIQUE(image, member)
);
CREATE INDEX disk_sector ON disk(sector_sha1) WHERE sector_sha1 IS NOT NULL;
CREATE INDEX disk_sha1 ON disk(sha1) WHERE sha1 IS NOT NULL;
CREATE TABLE entry(
  id INTEGER PRIMARY KEY,
  disk INTEGER NOT NULL REFERENCES disk(id),
  parent INTEGER,
  name BLOB NOT NULL,
  key TEXT NOT NULL,
  attributes INTEGER NOT NULL,
  size INTEGER NOT NULL,
  date INTEGER NOT NULL,
  time INTEGER NOT NULL,
  cluster INTEGER NOT NULL,
  deleted INTEGER NOT NULL,
  crc32 INTEGER, md5 BLOB, sha1 BLOB
);
CREATE INDEX entry_disk ON entry(disk);
CREATE INDEX entry_key ON entry(key);
CREATE INDEX entry_sha1 ON entry(sha1) WHERE sha1 IS NOT NULL;
CREATE VIRTUAL TABLE entry_text USING fts5(key, content='entry', content_rowid='id',
                                           tokenize='trigram', detail='none');
CREATE TRIGGER entry_added AFTER INSERT ON entry BEGIN
  INSERT INTO entry_text(rowid, key) VALUES (new.id, new.key);
END;
CREATE TRIGGER entry_removed AFTER DELETE ON entry BEGIN
  INSERT INTO entry_text(entry_text, rowid, key) VALUES ('delete', old.id, old.key);
END;
)sql";

// Version 2: the labels printed. Every label placed is a row (its disk, the template and the
// sheet and cell it went onto, the date printed on it, the name it carries); a cell of a sheet
// skipped by --first-cell is a row without a disk, so the part-used sheet of a template is its
// highest sheet and its used cells are that sheet's rows. A label printed on a printer without
// sheets has the template ''. The disk is not a foreign key: a label stays on its sheet when
// prune forgets the disk. The printer's calibration is kept per profile and template, in
// micrometres and millionths.
constexpr const char kVersion2[] = R"sql(
CREATE TABLE label(
  id INTEGER PRIMARY KEY,
  disk INTEGER,
  template TEXT NOT NULL,
  sheet INTEGER,
  cell INTEGER,
  date TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  printed INTEGER NOT NULL
);
CREATE INDEX label_disk ON label(disk);
CREATE INDEX label_sheet ON label(template, sheet);
CREATE TABLE calibration(
  profile TEXT NOT NULL,
  template TEXT NOT NULL,
  offset_x_um INTEGER NOT NULL,
  offset_y_um INTEGER NOT NULL,
  scale_ppm INTEGER NOT NULL,
  PRIMARY KEY(profile, template)
);
)sql";

// Version 3: the text index of a disk's entries is written by Store::Record in one statement
// after them, which costs a fraction of a trigger's row at a time; removing still goes by
// trigger.
constexpr const char kVersion3[] = R"sql(
DROP TRIGGER entry_added;
)sql";

// Version 4: what a collection is trusted on. The sectors' CRC32 and MD5 beside their SHA-1 (a
// DAT of raw images may give any of them), each indexed, as are the containers' and the files'
// hashes, so that checking a DAT looks each rom up. A disk's id is never given again once its
// disk is forgotten: `disk_id` holds the next one. A disk whose recorded hashes are replaced by a
// scan keeps them as a version of its own, with its files' hashes and the time it was replaced.
// The last audit of each disk is kept apart from what the scan records.
constexpr const char kVersion4[] = R"sql(
ALTER TABLE disk ADD COLUMN sector_crc32 INTEGER;
ALTER TABLE disk ADD COLUMN sector_md5 BLOB;
CREATE INDEX IF NOT EXISTS disk_crc32 ON disk(crc32) WHERE crc32 IS NOT NULL;
CREATE INDEX IF NOT EXISTS disk_md5 ON disk(md5) WHERE md5 IS NOT NULL;
CREATE INDEX disk_sector_crc32 ON disk(sector_crc32) WHERE sector_crc32 IS NOT NULL;
CREATE INDEX disk_sector_md5 ON disk(sector_md5) WHERE sector_md5 IS NOT NULL;
CREATE INDEX IF NOT EXISTS entry_crc32 ON entry(crc32) WHERE crc32 IS NOT NULL;
CREATE INDEX IF NOT EXISTS entry_md5 ON entry(md5) WHERE md5 IS NOT NULL;
CREATE TABLE disk_id(next INTEGER NOT NULL);
INSERT INTO disk_id SELECT coalesce(max(id), 0) + 1 FROM disk;
CREATE TABLE disk_version(
  id INTEGER PRIMARY KEY,
  disk INTEGER NOT NULL,
  replaced INTEGER NOT NULL,
  file_size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  crc32 INTEGER, md5 BLOB, sha1 BLOB,
  sector_crc32 INTEGER, sector_md5 BLOB, sector_sha1 BLOB,
  failure TEXT, reason TEXT
);
CREATE INDEX disk_version_disk ON disk_version(disk);
CREATE TABLE disk_version_file(
  version INTEGER NOT NULL REFERENCES disk_version(id),
  path TEXT NOT NULL,
  size INTEGER NOT NULL,
  crc32 INTEGER, md5 BLOB, sha1 BLOB
);
CREATE INDEX disk_version_file_version ON disk_version_file(version);
CREATE TABLE verification(
  disk INTEGER PRIMARY KEY,
  verified INTEGER NOT NULL,
  result TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT ''
);
)sql";

// Version 5: the long name later systems gave an entry beside its 8.3 name (UTF-8; NULL when it
// has none), and its folded form `long_key`, found as the key is: by its prefix through an index
// of its own, by substrings through the trigram table, which now holds both.
constexpr const char kVersion5[] = R"sql(
ALTER TABLE entry ADD COLUMN long_name TEXT;
ALTER TABLE entry ADD COLUMN long_key TEXT;
CREATE INDEX entry_long_key ON entry(long_key) WHERE long_key IS NOT NULL;
DROP TRIGGER entry_removed;
DROP TABLE entry_text;
CREATE VIRTUAL TABLE entry_text USING fts5(key, long_key, content='entry', content_rowid='id',
                                           tokenize='trigram', detail='none');
INSERT INTO entry_text(entry_text) VALUES ('rebuild');
CREATE TRIGGER entry_removed AFTER DELETE ON entry BEGIN
  INSERT INTO entry_text(entry_text, rowid, key, long_key)
  VALUES ('delete', old.id, old.key, old.long_key);
END;
)sql";

// Version 6: where each diskette is kept (free text, NULL when none was noted) and the tags its
// collector gives it, a tag once a disk without regard to case.
constexpr const char kVersion6[] = R"sql(
ALTER TABLE disk ADD COLUMN location TEXT;
CREATE TABLE disk_tag(
  disk INTEGER NOT NULL,
  tag TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY(disk, tag)
) WITHOUT ROWID;
CREATE INDEX disk_tag_tag ON disk_tag(tag);
)sql";

// Version 7 made the views a person reads the catalogue through; version 8 makes them again.
constexpr const char kVersion7[] = "SELECT 1;";

// Version 8: a member's own size beside its archive's (NULL for a disk in no archive), and the
// views (views.cpp), which give it.
const std::string kVersion8 =
    std::string("ALTER TABLE disk ADD COLUMN member_size INTEGER;\n") + ViewsSql();

// Version 9: what a scan that adds much builds at its end (deferred_index.h): the definitions
// of the indexes it dropped, and the disks whose entries the text index does not hold yet, whose
// entries are therefore not taken out of it when they go.
constexpr const char kVersion9[] = R"sql(
CREATE TABLE deferred_index(name TEXT PRIMARY KEY, sql TEXT NOT NULL);
CREATE TABLE text_pending(disk INTEGER PRIMARY KEY);
DROP TRIGGER entry_removed;
CREATE TRIGGER entry_removed AFTER DELETE ON entry
WHEN NOT EXISTS (SELECT 1 FROM text_pending WHERE disk = old.disk) BEGIN
  INSERT INTO entry_text(entry_text, rowid, key, long_key)
  VALUES ('delete', old.id, old.key, old.long_key);
END;
)sql";

const Migration kMigrations[] = {
    {1, kVersion1}, {2, kVersion2}, {3, kVersion3},         {4, kVersion4}, {5, kVersion5},
    {6, kVersion6}, {7, kVersion7}, {8, kVersion8.c_str()}, {9, kVersion9},
};

}  // namespace

std::span<const Migration> Migrations() { return kMigrations; }

int CurrentSchemaVersion() { return Migrations().back().version; }

void Migrate(Database& db, int from) {
  for (const Migration& step : Migrations()) {
    if (step.version <= from) continue;
    Transaction transaction(db);
    // Under the write lock, the version again: another process may have taken the step since
    // `from` was read (two scans making one new catalogue), and a step runs once.
    if (db.QueryInt("PRAGMA user_version") >= step.version) continue;
    db.Execute(step.sql);
    db.Execute("PRAGMA user_version = " + std::to_string(step.version));
    if (step.version == 1) db.Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    transaction.Commit();
  }
}

}  // namespace catalogue
