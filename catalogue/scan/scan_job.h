#pragma once
// One unit of a scan: an image file, an archive of images, or a folder or device read as a
// drive, brought into the catalogue in two halves. A worker reads and hashes the job and hands
// over each disk it holds; the one process that writes the catalogue keeps them. Rescanning
// skips what is unchanged (size, time and the container's hash), replaces a changed disk in
// place and forgets an archive's members that are gone, so a disk is never kept twice.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "collection/disk_record.h"
#include "collection/store.h"

namespace catalogue {

enum class JobKind { kImage, kArchive, kFolder, kDevice };

struct ScanJob {
  std::string path;  ///< absolute
  JobKind kind = JobKind::kImage;
};

/// What became of a job.
struct JobOutcome {
  int recorded = 0;    ///< disks written (new or changed)
  int unchanged = 0;   ///< disks found as they were
  int failed = 0;      ///< disks that could not be read (recorded with their reason)
  std::string reason;  ///< the first failure's reason
  /// The members (or "" for the image itself) whose bytes changed while the file's size and
  /// time stayed: the alarm a fixity record exists for.
  std::vector<std::string> changed_in_place;
};

/// The outcome of a job that need not be read at all: an image or archive whose size and time
/// are those of the disks kept for it (`known`), every one of them read. Nothing when it must be
/// read, and always nothing when `full`.
std::optional<JobOutcome> UnchangedJob(const ScanJob& job, const std::vector<KnownDisk>& known,
                                       bool full);

/// Why an archive could not be read to its end; `whole` when it is refused as a whole (it holds
/// more files than any diskette set), so that nothing it gave is kept.
struct ArchiveFailure {
  std::string reason;
  bool whole = false;
};

/// The worker's half: reads `job` and hands `found` each disk it holds (an archive's members
/// in the archive's order), a disk that could not be read with its failure. `buffer` is the
/// worker's own, kept from job to job. Gives the reason an archive could not be read to its
/// end, when it could not; that is no disk of its own. An archive's members that are no image
/// (or not one read) go to `passed`, with why.
std::optional<ArchiveFailure> ReadJob(
    const ScanJob& job, std::vector<std::uint8_t>& buffer,
    const std::function<void(const DiskRecord&)>& found,
    const std::function<void(const std::string& member, const std::string& why)>& passed = {});

/// The writer's half of one job: keeps each disk the worker found, then ends the job.
class JobKeeper {
 public:
  /// `known`: the disks kept for the job's path before the scan.
  JobKeeper(Store& store, const ScanJob& job, std::vector<KnownDisk> known)
      : store_(store), job_(job), known_(std::move(known)) {}

  /// Records `disk` unless the catalogue holds it as it is; a member met a second time in one
  /// archive is passed over (the first one counts). Throws StoreError.
  void Take(const DiskRecord& disk);
  /// Ends the job with what ReadJob() gave: an archive that gave nothing is recorded as a disk
  /// that could not be read, and its members that are gone are forgotten.
  JobOutcome Finish(const std::optional<ArchiveFailure>& archive_failure);

 private:
  /// Writes `disk` unless it is kept as it is, and counts it.
  void Keep(const DiskRecord& disk);
  /// The archive itself as one disk that could not be read, for `reason`.
  void RecordArchiveFailure(const std::string& reason);

  Store& store_;
  const ScanJob& job_;
  std::vector<KnownDisk> known_;
  std::set<std::string> seen_;
  std::vector<DiskRecord> held_;  ///< members that could not be read, kept at the end
  /// Members kept with kUnfinished for their time, given it at the end.
  std::vector<KnownDisk> unfinished_;
  static constexpr std::int64_t kUnfinished = -1;
  JobOutcome outcome_;
};

}  // namespace catalogue
