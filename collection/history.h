#pragma once
// What the catalogue keeps so that nothing it recorded is lost: a disk's earlier versions (the
// hashes a scan replaced, its files' among them, with the time they were replaced) and the last
// audit of each disk by verify. Both live beside the disk's own row, which always holds what the
// latest scan read; forgetting a disk forgets them with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/sqlite_db.h"

namespace catalogue {

/// One file of an earlier version: its path on the disk ("\DIR\NAME.EXT"), size and hashes.
struct FileVersion {
  std::string path;
  std::uint32_t size = 0;
  std::optional<Hashes> hashes;
};

/// A disk as it was recorded before a scan replaced it.
struct DiskVersion {
  std::int64_t replaced = 0;  ///< when, in seconds since the epoch
  std::int64_t file_size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<Hashes> container;
  std::optional<Sha1> sector_sha1;
  std::optional<ReadFailure> failure;
  std::vector<FileVersion> files;
};

/// The last audit of a disk: when, and "intact", "changed", "gone" or "unreadable" with what
/// was found ("\README.TXT changed", a reason).
struct Verification {
  std::int64_t verified = 0;  ///< seconds since the epoch
  std::string result;
  std::string detail;
};

/// The files of `disk` that hold contents (no directory, label or deleted entry), with the
/// path of each.
std::vector<FileVersion> FilesOf(const DiskRecord& disk);

/// What the files `now` are against those `before`: "\A.TXT changed", "\B.TXT appeared",
/// "\C.TXT went", joined by ", "; empty when they are alike.
std::string FileChanges(const std::vector<FileVersion>& before,
                        const std::vector<FileVersion>& now);

/// Whether `a` and `b` record the same bytes: the container's and the sectors' hashes, the
/// failure, and every file's path, size and hashes.
bool SameContents(const DiskRecord& a, const DiskRecord& b);

/// Keeps `earlier`, the disk `id` as recorded until now, as a version replaced `when`. Runs in
/// the caller's transaction.
void SaveVersion(Database& db, std::int64_t id, const DiskRecord& earlier, std::int64_t when);

/// The earlier versions of the disk `id`, the oldest first.
std::vector<DiskVersion> History(Database& db, std::int64_t id);

/// Keeps `audit` as the last verification of the disk `id`.
void SaveVerification(Database& db, std::int64_t id, const Verification& audit);

/// The last verification of the disk `id`, when it was ever verified.
std::optional<Verification> LastVerification(Database& db, std::int64_t id);

/// Forgets the versions and the verification of the disk `id`, in the caller's transaction.
void ForgetHistory(Database& db, std::int64_t id);

/// `seconds` since the epoch as "YYYY-MM-DD HH:MM" in local time.
std::string LocalStamp(std::int64_t seconds);

}  // namespace catalogue
