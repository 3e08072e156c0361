/*
 * Holds one SQL script that drops and rebuilds three views over the entry, disk, disk_tag and
 * label tables; running it is left to the caller. `files` joins each entry to its disk and climbs
 * the parent links until a NULL parent, putting each folder's key in front. It keeps deleted
 * entries, while the `entries` count in `disks` leaves them out, so the two can differ; their
 * tests on `attributes` must stay alike. `labels` uses a left join, so a label whose disk has no
 * row still shows, with NULL image and member.
 */
#include "collection/views.h"

namespace catalogue {
namespace {

// A file's path is put together from its folders' keys (its 8.3 name in UTF-8, as find matches
// it) for the row asked for only, so that a query with LIMIT reads only what it shows. A DOS
// date of 0 is no date. The tags are one text, in the order of their names.
constexpr const char kViews[] = R"sql(
DROP VIEW IF EXISTS files;
DROP VIEW IF EXISTS disks;
DROP VIEW IF EXISTS labels;
CREATE VIEW files AS
SELECT
  e.id AS id,
  e.disk AS disk,
  (WITH RECURSIVE up(id, parent, path) AS (
     SELECT e.id, e.parent, e.key
     UNION ALL
     SELECT p.id, p.parent, p.key || '\' || up.path FROM entry p JOIN up ON p.id = up.parent)
   SELECT path FROM up WHERE parent IS NULL) AS path,
  e.long_name AS long_name,
  e.size AS size,
  CASE WHEN e.date = 0 THEN NULL ELSE
    printf('%04d-%02d-%02dT%02d:%02d:%02d', 1980 + (e.date >> 9), (e.date >> 5) & 15,
           e.date & 31, e.time >> 11, (e.time >> 5) & 63, (e.time & 31) * 2) END AS date,
  (e.attributes & 16) != 0 AS directory,
  e.attributes AS attributes,
  e.deleted AS deleted,
  CASE WHEN e.crc32 IS NULL THEN NULL ELSE printf('%08x', e.crc32) END AS crc32,
  lower(hex(e.md5)) AS md5,
  lower(hex(e.sha1)) AS sha1,
  rtrim(CAST(d.root_label AS TEXT), ' ') AS label,
  d.image AS image,
  d.member AS member,
  d.location AS location,
  (SELECT group_concat(tag, ', ') FROM (SELECT tag FROM disk_tag t WHERE t.disk = d.id
                                         ORDER BY tag)) AS tags
FROM entry e JOIN disk d ON d.id = e.disk
WHERE (e.attributes & 8) = 0 AND e.attributes != 15;

CREATE VIEW disks AS
SELECT
  d.id AS id,
  d.image AS image,
  d.member AS member,
  d.kind AS kind,
  d.format AS format,
  rtrim(CAST(d.root_label AS TEXT), ' ') AS label,
  rtrim(CAST(d.boot_label AS TEXT), ' ') AS boot_label,
  CASE WHEN d.serial IS NULL THEN NULL ELSE
    printf('%04X-%04X', d.serial >> 16, d.serial & 65535) END AS serial,
  coalesce(d.member_size, d.file_size) AS size,
  CASE WHEN d.crc32 IS NULL THEN NULL ELSE printf('%08x', d.crc32) END AS crc32,
  lower(hex(d.md5)) AS md5,
  lower(hex(d.sha1)) AS sha1,
  lower(hex(d.sector_sha1)) AS sector_sha1,
  d.total_sectors AS sectors,
  d.bytes_per_sector AS sector_size,
  d.free_bytes AS free_bytes,
  (SELECT count(*) FROM entry e WHERE e.disk = d.id AND e.deleted = 0 AND (e.attributes & 8) = 0
                                 AND e.attributes != 15) AS entries,
  d.failure AS failure,
  d.reason AS reason,
  d.name AS name,
  d.comment1 AS comment1,
  d.comment2 AS comment2,
  d.location AS location,
  (SELECT group_concat(tag, ', ') FROM (SELECT tag FROM disk_tag t WHERE t.disk = d.id
                                         ORDER BY tag)) AS tags,
  strftime('%Y-%m-%dT%H:%M:%SZ', d.scanned, 'unixepoch') AS scanned
FROM disk d;

CREATE VIEW labels AS
SELECT
  l.id AS id,
  l.disk AS disk,
  d.image AS image,
  d.member AS member,
  l.name AS name,
  l.template AS template,
  l.sheet AS sheet,
  l.cell AS cell,
  l.date AS date,
  strftime('%Y-%m-%dT%H:%M:%SZ', l.printed, 'unixepoch') AS printed
FROM label l LEFT JOIN disk d ON d.id = l.disk;
)sql";

}  // namespace

// The text is a constant that lives as long as the program, so nobody frees it. It holds several
// statements, so it needs a call that runs them all, as sqlite3_exec does; sqlite3_prepare_v2
// compiles just the first. In its results a date of 6767 with a time of 29637 reads
// 1993-03-15T14:30:10. A NULL md5 or sha1 comes out as empty text, since hex(NULL) is empty, but a
// NULL crc32 stays NULL.
const char* ViewsSql() { return kViews; }

}  // namespace catalogue
