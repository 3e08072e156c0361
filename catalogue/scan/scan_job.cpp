#include "catalogue/scan/scan_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <utility>

#include "collection/archives.h"
#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/sqlite_db.h"
#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::int64_t ModifiedNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

DiskRecord Place(const ScanJob& job, const struct stat& info, const std::string& member) {
  DiskRecord disk;
  disk.image = job.path;
  disk.member = member;
  disk.kind = job.kind == JobKind::kFolder   ? "folder"
              : job.kind == JobKind::kDevice ? "device"
                                             : "image";
  // A drive's size and time say nothing of its contents: it is read every time.
  if (job.kind == JobKind::kImage || job.kind == JobKind::kArchive) {
    disk.file_size = info.st_size;
    disk.mtime_ns = ModifiedNs(info);
  }
  return disk;
}

bool SameFile(const KnownDisk& known, const struct stat& info) {
  return known.file_size == info.st_size && known.mtime_ns == ModifiedNs(info);
}

/// A failure to read an image file, in the drive's words.
void FailReading(const std::string& path, int error, DiskRecord& disk) {
  disk.failure = ReadFailure{drives::FailureFor(error) == drives::DriveFailure::kNotReady
                                 ? "Not ready reading drive A"
                                 : "General failure reading drive A",
                             BaseName(path) + ": " + drives::ReasonFor(error, false)};
}

/// Reads a whole image file into `buffer` (grown, never shrunk, so that a worker reuses its
/// pages): its bytes, or nothing with the disk's failure. The size and time recorded are those
/// of the file as it was opened.
std::optional<std::span<const std::uint8_t>> ReadWhole(const ScanJob& job,
                                                       std::vector<std::uint8_t>& buffer,
                                                       DiskRecord& disk) {
  // Without waiting: a FIFO put where an image was would hold the open for ever.
  process::OwnedFd fd(open(job.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0) {
    FailReading(job.path, errno, disk);
    return std::nullopt;
  }
  if (std::optional<std::string> why = NotAFile(info.st_mode)) {
    disk.failure = ReadFailure{"General failure reading drive A", BaseName(job.path) + ": " + *why};
    return std::nullopt;
  }
  disk.file_size = info.st_size;
  disk.mtime_ns = ModifiedNs(info);
  if (static_cast<std::uint64_t>(info.st_size) > kLargestImage) {
    disk.failure = ReadFailure{"General failure reading drive A",
                               BaseName(job.path) + ": too large for a diskette image"};
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (buffer.size() < size + 1) buffer.resize(size + 1);
  // One byte more than the size asks for tells a file that grew while it was read.
  std::size_t done = 0;
  while (done < size + 1) {
    ssize_t n = read(fd.get(), buffer.data() + done, size + 1 - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailReading(job.path, errno, disk);
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != size) {
    // Its size changed while it was read: what was read is no image as it is now.
    disk.failure = ReadFailure{"General failure reading drive A",
                               BaseName(job.path) + ": changed while it was read"};
    return std::nullopt;
  }
  return std::span<const std::uint8_t>(buffer.data(), size);
}

}  // namespace

std::optional<JobOutcome> UnchangedJob(const ScanJob& job, const std::vector<KnownDisk>& known,
                                       bool full) {
  if (full || known.empty()) return std::nullopt;
  if (job.kind != JobKind::kImage && job.kind != JobKind::kArchive) return std::nullopt;
  struct stat info {};
  if (stat(job.path.c_str(), &info) != 0) return std::nullopt;
  for (const KnownDisk& disk : known) {
    // One that could not be read is read again: what kept it from being read may have been the
    // machine's (a reader that ran out of time on a loaded machine), not the image's. A damaged
    // image reads as before and leaves the catalogue as it was.
    if (!SameFile(disk, info) || disk.failed) return std::nullopt;
  }
  JobOutcome outcome;
  outcome.unchanged = static_cast<int>(known.size());
  return outcome;
}

std::optional<ArchiveFailure> ReadJob(
    const ScanJob& job, std::vector<std::uint8_t>& buffer,
    const std::function<void(const DiskRecord&)>& found,
    const std::function<void(const std::string& member, const std::string& why)>& passed) {
  struct stat info {};
  if (stat(job.path.c_str(), &info) != 0) info = {};
  switch (job.kind) {
    case JobKind::kImage: {
      DiskRecord disk = Place(job, info, "");
      if (std::optional<std::span<const std::uint8_t>> bytes = ReadWhole(job, buffer, disk)) {
        ReadImage(*bytes, BaseName(job.path), disk);
      }
      found(disk);
      return std::nullopt;
    }
    case JobKind::kArchive:
      try {
        ReadArchive(
            job.path,
            [&](const std::string& member, std::span<const std::uint8_t> bytes) {
              DiskRecord disk = Place(job, info, member);
              disk.member_size = static_cast<std::int64_t>(bytes.size());
              ReadImage(bytes, BaseName(job.path) + "//" + member, disk);
              found(disk);
            },
            passed,
            [&](const std::string& member, const std::string& why) {
              DiskRecord disk = Place(job, info, member);
              disk.failure = ReadFailure{"General failure reading drive A",
                                         BaseName(job.path) + "//" + member + ": " + why};
              found(disk);
            });
      } catch (const TooManyMembers& error) {
        return ArchiveFailure{error.what(), true};
      } catch (const std::runtime_error& error) {
        return ArchiveFailure{error.what(), false};
      }
      return std::nullopt;
    case JobKind::kFolder:
    case JobKind::kDevice: {
      DiskRecord disk = Place(job, info, "");
      ReadDrive(disk);
      found(disk);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void JobKeeper::Take(const DiskRecord& disk) {
  if (!seen_.insert(disk.member).second) return;
  if (disk.failure && outcome_.failed++ == 0) outcome_.reason = disk.failure->reason;
  // An archive's members that could not be read are kept at its end: an archive refused as a
  // whole then leaves none of them behind (thousands of tiny ones, when it is made to).
  if (disk.failure && !disk.member.empty()) {
    held_.push_back(disk);
    return;
  }
  Keep(disk);
}

void JobKeeper::Keep(const DiskRecord& disk) {
  // A member new to the catalogue is kept without its archive's time until the archive has been
  // read to its end: a scan ended half-way leaves members that do not match the archive, and the
  // next scan reads it again rather than take it for unchanged with the rest never read.
  if (job_.kind == JobKind::kArchive && !disk.member.empty() &&
      !store_.Find(disk.image, disk.member)) {
    DiskRecord unfinished = disk;
    unfinished.mtime_ns = kUnfinished;
    store_.Keep(unfinished);
    unfinished_.push_back({0, disk.file_size, disk.mtime_ns, std::nullopt, false, disk.member});
    if (!disk.failure) ++outcome_.recorded;
    return;
  }
  const Kept kept = store_.Keep(disk);
  if (kept == Kept::kChangedInPlace) outcome_.changed_in_place.push_back(disk.member);
  if (!disk.failure) ++(kept == Kept::kAsItWas ? outcome_.unchanged : outcome_.recorded);
}

JobOutcome JobKeeper::Finish(const std::optional<ArchiveFailure>& archive_failure) {
  if (archive_failure && archive_failure->whole) {
    // Nothing it gave is kept, nor anything kept for it before: it is one disk that could not
    // be read.
    for (const std::string& member : seen_) {
      if (std::optional<KnownDisk> kept = store_.Find(job_.path, member)) store_.Forget(kept->id);
    }
    for (const KnownDisk& disk : known_) {
      if (!disk.member.empty()) store_.Forget(disk.id);  // the archive's own is replaced
    }
    known_.clear();
    held_.clear();
    unfinished_.clear();
    seen_.clear();
    outcome_ = {};
    RecordArchiveFailure(archive_failure->reason);
  } else if (archive_failure) {
    if (seen_.empty()) {
      RecordArchiveFailure(archive_failure->reason);
    } else if (outcome_.failed++ == 0) {
      outcome_.reason = archive_failure->reason;
    }
  }
  for (const DiskRecord& disk : held_) Keep(disk);
  if (!unfinished_.empty()) {
    Transaction stamping(store_.db());
    for (const KnownDisk& disk : unfinished_) {
      if (std::optional<KnownDisk> kept = store_.Find(job_.path, disk.member)) {
        store_.Touch(kept->id, disk.file_size, disk.mtime_ns);
      }
    }
    stamping.Commit();
  }
  if (job_.kind == JobKind::kArchive) {
    for (const KnownDisk& disk : known_) {
      if (!seen_.count(disk.member)) store_.Forget(disk.id);
    }
  }
  return outcome_;
}

void JobKeeper::RecordArchiveFailure(const std::string& reason) {
  struct stat info {};
  if (stat(job_.path.c_str(), &info) != 0) info = {};
  DiskRecord disk = Place(job_, info, "");
  disk.failure = ReadFailure{"General failure reading drive A", reason};
  Take(disk);
}

}  // namespace catalogue
