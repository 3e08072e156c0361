// The store's writes: recording a disk (replacing one kept for its place in place, its earlier
// contents kept in its history), keeping one only when it changed, and forgetting one.

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "collection/deferred_index.h"
#include "collection/disk_record.h"
#include "collection/hash_columns.h"
#include "collection/history.h"
#include "collection/names.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {
namespace {

// A name the disk keeps (its labels, its OEM name) is bound as the bytes it holds.
void BindOptionalBlobText(Statement& statement, int index,
                          const std::optional<std::string>& text) {
  if (!text) {
    statement.BindNull(index);
    return;
  }
  statement.BindBlob(index, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()});
}

// One statement for both: a replaced disk keeps its id and its note.
constexpr const char* kPutDisk =
    "INSERT INTO disk(id, image, member, kind, format, file_size, mtime_ns, crc32, md5, "
    "sha1, sector_sha1, failure, reason, root_label, boot_label, serial, oem, media, "
    "bytes_per_sector, sectors_per_cluster, total_sectors, sectors_per_track, heads, "
    "free_bytes, scanned, sector_crc32, sector_md5, member_size) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, "
    "?24, ?25, ?26, ?27, ?28) "
    "ON CONFLICT(image, member) DO UPDATE SET kind = ?4, format = ?5, file_size = ?6, "
    "mtime_ns = ?7, crc32 = ?8, md5 = ?9, sha1 = ?10, sector_sha1 = ?11, "
    "failure = ?12, reason = ?13, root_label = ?14, boot_label = ?15, serial = ?16, "
    "oem = ?17, media = ?18, bytes_per_sector = ?19, sectors_per_cluster = ?20, "
    "total_sectors = ?21, sectors_per_track = ?22, heads = ?23, free_bytes = ?24, "
    "scanned = ?25, sector_crc32 = ?26, sector_md5 = ?27, member_size = ?28";

constexpr const char* kAddEntry =
    "INSERT INTO entry(disk, parent, name, key, attributes, size, date, time, cluster, "
    "deleted, crc32, md5, sha1, long_name, long_key) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The disk's own row under `id`, new or in place of the one it had.
void PutDisk(Database& db, std::int64_t id, const DiskRecord& disk) {
  Loan put_loan = db.Prepared(kPutDisk);
  Statement& put = *put_loan;
  put.Bind(1, id);
  put.Bind(2, disk.image).Bind(3, disk.member).Bind(4, disk.kind).Bind(5, disk.format);
  put.Bind(6, disk.file_size).Bind(7, disk.mtime_ns);
  BindHashes(put, 8, disk.container);
  put.BindBlob(11, disk.sector_sha1);
  if (disk.failure) {
    put.Bind(12, disk.failure->message).Bind(13, disk.failure->reason);
  } else {
    put.BindNull(12).BindNull(13);
  }
  BindOptionalBlobText(put, 14, disk.root_label);
  BindOptionalBlobText(put, 15, disk.boot_label);
  put.Bind(16, disk.serial);
  BindOptionalBlobText(put, 17, disk.oem);
  put.Bind(18, disk.media);
  put.Bind(19, std::int64_t{disk.bytes_per_sector})
      .Bind(20, std::int64_t{disk.sectors_per_cluster});
  put.Bind(21, std::int64_t{disk.total_sectors}).Bind(22, std::int64_t{disk.sectors_per_track});
  put.Bind(23, std::int64_t{disk.heads}).Bind(24, static_cast<std::int64_t>(disk.free_bytes));
  put.Bind(25, static_cast<std::int64_t>(std::time(nullptr)));
  put.Bind(26, disk.sector_crc32);
  put.BindBlob(27, disk.sector_md5);
  put.Bind(28, disk.member_size);
  put.Step();
}

// The disk's files, each under the row id its directory was given.
void AddEntries(Database& db, std::int64_t disk_id, const std::vector<FileRecord>& files) {
  Loan add_loan = db.Prepared(kAddEntry);
  Statement& add = *add_loan;
  std::vector<std::int64_t> ids;
  ids.reserve(files.size());
  for (const FileRecord& file : files) {
    add.Bind(1, disk_id);
    if (file.parent >= 0 && static_cast<std::size_t>(file.parent) < ids.size()) {
      add.Bind(2, ids[static_cast<std::size_t>(file.parent)]);
    } else {
      add.BindNull(2);
    }
    add.BindBlob(3, file.name).Bind(4, SearchKey(file.name, file.deleted));
    add.Bind(5, std::int64_t{file.attributes}).Bind(6, std::int64_t{file.size});
    add.Bind(7, std::int64_t{file.dos_date}).Bind(8, std::int64_t{file.dos_time});
    add.Bind(9, std::int64_t{file.first_cluster}).Bind(10, std::int64_t{file.deleted});
    BindHashes(add, 11, file.hashes);
    if (file.long_name.empty()) {
      add.BindNull(14).BindNull(15);
    } else {
      add.Bind(14, file.long_name).Bind(15, FoldCase(file.long_name));
    }
    add.Step();
    add.Reset();
    ids.push_back(sqlite3_last_insert_rowid(db.handle()));
  }
}

}  // namespace

std::int64_t Store::Record(const DiskRecord& disk) {
  Transaction transaction(db_);
  std::optional<KnownDisk> known = Find(disk.image, disk.member);
  std::int64_t id = 0;
  if (known) {
    id = known->id;
    // What it held until now is kept unless it is what is recorded again.
    DiskRecord earlier = Load(id);
    if (!SameContents(earlier, disk)) SaveVersion(db_, id, earlier, std::time(nullptr));
    Loan clear = db_.Prepared("DELETE FROM entry WHERE disk = ?");
    clear->Bind(1, id).Step();
  } else {
    // The next id never given, not SQLite's choice, which gives again the highest one forgotten.
    id = db_.QueryInt("SELECT next FROM disk_id");
    db_.Execute("UPDATE disk_id SET next = next + 1");
  }
  PutDisk(db_, id, disk);
  AddEntries(db_, id, disk.files);
  IndexDiskText(db_, id, text_deferred_);
  transaction.Commit();
  return id;
}

Kept Store::Keep(const DiskRecord& disk) {
  Kept kept_as = Kept::kRecorded;
  if (std::optional<KnownDisk> known = Find(disk.image, disk.member)) {
    DiskRecord kept = Load(known->id);
    if (kept == disk) return Kept::kAsItWas;
    const bool same_file = kept.file_size == disk.file_size && kept.mtime_ns == disk.mtime_ns;
    kept.file_size = disk.file_size;
    kept.mtime_ns = disk.mtime_ns;
    if (kept == disk) {
      Touch(known->id, disk.file_size, disk.mtime_ns);
      return Kept::kAsItWas;
    }
    // An image that could not be read is read again in any case: its change is no alarm; nor
    // is a folder's or a drive's, whose size and time say nothing of what they hold.
    if (same_file && disk.kind == "image" && !kept.failure && !SameContents(kept, disk)) {
      kept_as = Kept::kChangedInPlace;
    }
  }
  Record(disk);
  return kept_as;
}

void Store::Touch(std::int64_t id, std::int64_t file_size, std::int64_t mtime_ns) {
  Statement touch(db_.handle(), "UPDATE disk SET file_size = ?, mtime_ns = ? WHERE id = ?");
  touch.Bind(1, file_size).Bind(2, mtime_ns).Bind(3, id).Step();
}

void Store::Forget(std::int64_t id) {
  Transaction transaction(db_);
  Statement entries(db_.handle(), "DELETE FROM entry WHERE disk = ?");
  entries.Bind(1, id).Step();
  Statement disk(db_.handle(), "DELETE FROM disk WHERE id = ?");
  disk.Bind(1, id).Step();
  Statement pending(db_.handle(), "DELETE FROM text_pending WHERE disk = ?");
  pending.Bind(1, id).Step();
  ForgetHistory(db_, id);
  ForgetShelf(db_, id);
  transaction.Commit();
}

}  // namespace catalogue
