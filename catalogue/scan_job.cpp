/*
 * Turns one scan job into disk records and passes them to the store. The job's kind picks the
 * route: a plain image or an archive is first compared by size and time with what the store knows,
 * while a folder or device goes straight to the drive reader. Each route fills a DiskRecord from
 * the same starting point, lets a reader add contents or a failure, and hands it to the store. One
 * JobOutcome is passed by reference through all of them and gathers the counts and the first
 * failure's reason.
 */
#include "catalogue/scan_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue/containers.h"
#include "catalogue/disk_reader.h"
#include "catalogue/disk_record.h"
#include "catalogue/hashes.h"
#include "catalogue/store.h"
#include "drives/drive.h"
#include "drives/drive_errors.h"

namespace catalogue {
namespace {

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

/// Records `disk` unless the catalogue holds it already as it is.
void Keep(Store& store, const DiskRecord& disk, JobOutcome& outcome) {
  // The increment counts each failed disk, and its old value being 0 marks the first one, whose
  // reason stays for the whole job.
  if (disk.failure && outcome.failed++ == 0) outcome.reason = disk.failure->reason;
  // A failed disk is stored too, but counts as neither recorded nor unchanged.
  bool written = store.Keep(disk);
  if (!disk.failure) ++(written ? outcome.recorded : outcome.unchanged);
}

DiskRecord Place(const ScanJob& job, const struct stat& info, const std::string& member) {
  DiskRecord disk;
  disk.image = job.path;
  disk.member = member;
  disk.kind = job.kind == JobKind::kFolder   ? "folder"
              : job.kind == JobKind::kDevice ? "device"
                                             : "image";
  disk.file_size = info.st_size;
  // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
  // 2000000005.
  disk.mtime_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return disk;
}

/// Counts a disk left as it was; one that could not be read still could not.
void Unchanged(const KnownDisk& known, JobOutcome& outcome) {
  if (!known.failed) {
    ++outcome.unchanged;
  } else if (outcome.failed++ == 0) {
    outcome.reason = known.reason;
  }
}

bool SameFile(const KnownDisk& known, const DiskRecord& now) {
  return known.file_size == now.file_size && known.mtime_ns == now.mtime_ns;
}

/// Reads a whole image file; a failure to read it is the disk's failure, in the drive's words.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes, DiskRecord& disk) {
  // Takes the error number by value and returns false, so a caller can record the failure and
  // leave in one statement.
  auto fail = [&](int error) {
    disk.failure = ReadFailure{drives::FailureFor(error) == drives::DriveFailure::kNotReady
                                   ? "Not ready reading drive A"
                                   : "General failure reading drive A",
                               BaseName(path) + ": " + drives::ReasonFor(error, false)};
    return false;
  };
  // Checked before the resize below, so an oversized file never costs its own size in memory.
  if (static_cast<std::uint64_t>(disk.file_size) > kLargestImage) {
    disk.failure = ReadFailure{"General failure reading drive A",
                               BaseName(path) + ": too large for a diskette image"};
    return false;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  bytes.resize(static_cast<std::size_t>(disk.file_size));
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Kept in a variable because close() below may change errno.
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  // A file that ended before the size stat gave leaves `error` at 0, so it is reported as EIO.
  if (done < bytes.size()) return fail(error ? error : EIO);
  return true;
}

void ScanImage(Store& store, const ScanJob& job, const struct stat& info, bool full,
               JobOutcome& outcome) {
  DiskRecord disk = Place(job, info, "");
  std::optional<KnownDisk> known = store.Find(disk.image, "");
  // A known failure with the same size and time is not retried either, unless `full` is set.
  if (known && !full && SameFile(*known, disk)) {
    Unchanged(*known, outcome);
    return;
  }
  std::vector<std::uint8_t> bytes;
  if (ReadWhole(job.path, bytes, disk)) {
    disk.container = HashBytes(bytes);
    ReadImage(bytes, BaseName(job.path), disk);
  }
  Keep(store, disk, outcome);
}

void ScanArchive(Store& store, const ScanJob& job, const struct stat& info, bool full,
                 JobOutcome& outcome) {
  std::vector<KnownDisk> known = store.FindAll(job.path);
  DiskRecord probe = Place(job, info, "");
  if (!known.empty() && !full) {
    bool same = true;
    // Every member's record carries the archive's own size and time, so one stat of the archive
    // answers for all of its members.
    for (const KnownDisk& disk : known) same = same && SameFile(disk, probe);
    if (same) {
      for (const KnownDisk& disk : known) Unchanged(disk, outcome);
      return;
    }
  }
  std::set<std::string> seen;
  try {
    ReadArchive(job.path, [&](const std::string& member, std::span<const std::uint8_t> bytes) {
      if (!seen.insert(member).second) return;  // a name stored twice: the first one counts
      DiskRecord disk = Place(job, info, member);
      disk.container = HashBytes(bytes);
      ReadImage(bytes, BaseName(job.path) + "//" + member, disk);
      Keep(store, disk, outcome);
    });
  } catch (const std::runtime_error& error) {
    if (seen.empty()) {
      DiskRecord disk = Place(job, info, "");
      disk.failure = ReadFailure{"General failure reading drive A", error.what()};
      // Marks the archive's own record, the one with an empty member, as seen, so the loop below
      // does not forget it.
      seen.insert("");
      Keep(store, disk, outcome);
    } else if (outcome.failed++ == 0) {
      outcome.reason = error.what();
    }
  }
  for (const KnownDisk& disk : known) {
    DiskRecord kept = store.Load(disk.id);
    if (!seen.count(kept.member)) store.Forget(disk.id);
  }
}

}  // namespace

JobOutcome RunScanJob(Store& store, const ScanJob& job, bool full) {
  JobOutcome outcome;
  struct stat info {};
  // A failed stat does not end the job: size and time become 0, and for an image the open that
  // follows supplies the reason.
  if (stat(job.path.c_str(), &info) != 0) info = {};
  switch (job.kind) {
    case JobKind::kImage:
      ScanImage(store, job, info, full, outcome);
      break;
    case JobKind::kArchive:
      ScanArchive(store, job, info, full, outcome);
      break;
    case JobKind::kFolder:
    case JobKind::kDevice: {
      DiskRecord disk = Place(job, info, "");
      // A drive's size and time say nothing of its contents: it is read every time.
      if (job.kind == JobKind::kDevice) disk.file_size = disk.mtime_ns = 0;
      // A folder's own time does not move when a file inside it is rewritten in place, so it
      // cannot show a change.
      if (job.kind == JobKind::kFolder) disk.file_size = disk.mtime_ns = 0;
      ReadDrive(disk);
      Keep(store, disk, outcome);
      break;
    }
  }
  return outcome;
}

}  // namespace catalogue
