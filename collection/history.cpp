/*
 * Keeps and compares the recorded states of a disk. FilesOf reduces a record to its live plain
 * files, and both SameContents and SaveVersion build on it, so what is compared is also what is
 * kept. SaveVersion writes one version row and a row for each file under its id; History reads
 * them back in the order they were written. Verifications are separate, with one row per disk that
 * a newer audit overwrites.
 */
#include "collection/history.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "collection/hash_columns.h"
#include "collection/names.h"
#include "collection/sqlite_db.h"

namespace catalogue {
std::vector<FileVersion> FilesOf(const DiskRecord& disk) {
  const std::vector<std::string> paths = EntryPaths(disk);
  std::vector<FileVersion> files;
  for (std::size_t i = 0; i < disk.files.size(); ++i) {
    const FileRecord& file = disk.files[i];
    // The paths run parallel to disk.files, skipped entries included, so both are read at the same
    // index.
    if (!file.deleted && IsPlainFile(file)) files.push_back({paths[i], file.size, file.hashes});
  }
  return files;
}

std::string FileChanges(const std::vector<FileVersion>& before,
                        const std::vector<FileVersion>& now) {
  std::map<std::string, const FileVersion*> was;
  // The map points into `before`, which outlives it; when a path occurs twice there, the first
  // file counts.
  for (const FileVersion& file : before) was.emplace(file.path, &file);
  std::string changes;
  auto add = [&](const std::string& path, const char* what) {
    changes += (changes.empty() ? "" : ", ") + path + " " + what;
  };
  for (const FileVersion& file : now) {
    auto earlier = was.find(file.path);
    if (earlier == was.end()) {
      add(file.path, "appeared");
      continue;
    }
    if (earlier->second->size != file.size || earlier->second->hashes != file.hashes) {
      add(file.path, "changed");
    }
    // What is found is taken out, so that only files gone from the disk remain for the last loop.
    // With \A.TXT and \B.TXT before, and a resized \A.TXT and \C.TXT now, the result is "\A.TXT
    // changed, \C.TXT appeared, \B.TXT went".
    was.erase(earlier);
  }
  for (const auto& [path, file] : was) add(path, "went");
  return changes;
}

bool SameContents(const DiskRecord& a, const DiskRecord& b) {
  // The cheap comparisons come first and spare building both file lists. File size and
  // modification time are left out, so a container that was merely touched still counts as the
  // same.
  if (a.container != b.container || a.sector_sha1 != b.sector_sha1 || a.failure != b.failure) {
    return false;
  }
  std::vector<FileVersion> first = FilesOf(a), second = FilesOf(b);
  auto same = [](const FileVersion& x, const FileVersion& y) {
    return std::tie(x.path, x.size, x.hashes) == std::tie(y.path, y.size, y.hashes);
  };
  // Position matters here: the same files in another directory order make the contents differ.
  // With both ends given, lists of unequal length are unequal too.
  return std::equal(first.begin(), first.end(), second.begin(), second.end(), same);
}

void SaveVersion(Database& db, std::int64_t id, const DiskRecord& earlier, std::int64_t when) {
  Loan put = db.Prepared(
      "INSERT INTO disk_version(disk, replaced, file_size, mtime_ns, crc32, md5, sha1, "
      "sector_crc32, sector_md5, sector_sha1, failure, reason) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  put->Bind(1, id).Bind(2, when).Bind(3, earlier.file_size).Bind(4, earlier.mtime_ns);
  BindHashes(*put, 5, earlier.container);
  put->Bind(8, earlier.sector_crc32);
  put->BindBlob(9, earlier.sector_md5).BindBlob(10, earlier.sector_sha1);
  if (earlier.failure) {
    put->Bind(11, earlier.failure->message).Bind(12, earlier.failure->reason);
  } else {
    put->BindNull(11).BindNull(12);
  }
  put->Step();
  // Read before the file rows go in, as each insert on this connection changes the last row id.
  const std::int64_t version = sqlite3_last_insert_rowid(db.handle());
  Loan file = db.Prepared(
      "INSERT INTO disk_version_file(version, path, size, crc32, md5, sha1) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  for (const FileVersion& kept : FilesOf(earlier)) {
    file->Bind(1, version).Bind(2, kept.path).Bind(3, std::int64_t{kept.size});
    BindHashes(*file, 4, kept.hashes);
    file->Step();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    file->Reset();
  }
}

std::vector<DiskVersion> History(Database& db, std::int64_t id) {
  Statement versions(db.handle(),
                     "SELECT id, replaced, file_size, mtime_ns, crc32, md5, sha1, sector_sha1, "
                     "failure, reason FROM disk_version WHERE disk = ? ORDER BY id");
  versions.Bind(1, id);
  Statement files(db.handle(),
                  "SELECT path, size, crc32, md5, sha1 FROM disk_version_file WHERE version = ? "
                  "ORDER BY rowid");
  std::vector<DiskVersion> history;
  while (versions.Step()) {
    // The reference holds for this turn of the loop only; the next emplace_back may move the
    // versions.
    DiskVersion& version = history.emplace_back();
    version.replaced = versions.Int(1);
    version.file_size = versions.Int(2);
    version.mtime_ns = versions.Int(3);
    version.container = ReadHashes(versions, 4);
    if (!versions.IsNull(7)) version.sector_sha1 = BlobArray<20>(versions.Blob(7));
    // The message column decides whether there was a failure. Columns count from 0 here, while
    // parameters count from 1.
    if (!versions.IsNull(8)) version.failure = ReadFailure{versions.Text(8), versions.Text(9)};
    files.Bind(1, versions.Int(0));
    while (files.Step()) {
      version.files.push_back(
          {files.Text(0), static_cast<std::uint32_t>(files.Int(1)), ReadHashes(files, 2)});
    }
    files.Reset();
  }
  return history;
}

void SaveVerification(Database& db, std::int64_t id, const Verification& audit) {
  // `excluded` is the row that could not be inserted because the disk already has one; its values
  // replace the old ones.
  Statement put(db.handle(),
                "INSERT INTO verification(disk, verified, result, detail) VALUES (?, ?, ?, ?) "
                "ON CONFLICT(disk) DO UPDATE SET verified = excluded.verified, "
                "result = excluded.result, detail = excluded.detail");
  put.Bind(1, id).Bind(2, audit.verified).Bind(3, audit.result).Bind(4, audit.detail).Step();
}

std::optional<Verification> LastVerification(Database& db, std::int64_t id) {
  Statement get(db.handle(), "SELECT verified, result, detail FROM verification WHERE disk = ?");
  get.Bind(1, id);
  if (!get.Step()) return std::nullopt;
  return Verification{get.Int(0), get.Text(1), get.Text(2)};
}

void ForgetHistory(Database& db, std::int64_t id) {
  // The file rows go first: they are found through disk_version, and once its rows were deleted
  // nothing would lead to them.
  Statement files(db.handle(),
                  "DELETE FROM disk_version_file WHERE version IN "
                  "(SELECT id FROM disk_version WHERE disk = ?)");
  files.Bind(1, id).Step();
  Statement versions(db.handle(), "DELETE FROM disk_version WHERE disk = ?");
  versions.Bind(1, id).Step();
  Statement audit(db.handle(), "DELETE FROM verification WHERE disk = ?");
  audit.Bind(1, id).Step();
}

std::string LocalStamp(std::int64_t seconds) {
  std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r fills the caller's own struct, where localtime would share one between threads.
  localtime_r(&at, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace catalogue
