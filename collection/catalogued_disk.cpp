/*
 * Turns a catalogue record back into a readable disk. A folder or device goes to drives::ReadDisk
 * by its path; an image is first brought whole into memory, from its own file or from a member of
 * an archive, and then goes to drives::ReadDiskFromMemory. A failure to get the bytes is thrown by
 * CannotRead with the disk's place in front, and a DriveError from either reader becomes a
 * StoreError.
 */
#include "collection/catalogued_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "collection/archives.h"
#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/drive.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

[[noreturn]] void CannotRead(const DiskRecord& record, const std::string& why) {
  throw StoreError(DiskPlace(record.image, record.member) + ": " + why);
}

/// The bytes of the image file at `path`, read whole (no image is larger than kLargestImage).
/// Opened without waiting: a FIFO put where the image was would hold the open for ever.
std::vector<std::uint8_t> FileBytes(const DiskRecord& record) {
  process::OwnedFd fd(open(record.image.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0) CannotRead(record, std::strerror(errno));
  // Asked of the open descriptor, not the path, so the answer holds for the very file read below.
  if (!S_ISREG(info.st_mode)) CannotRead(record, "is no longer an image file");
  if (static_cast<std::uint64_t>(info.st_size) > kLargestImage) {
    CannotRead(record, "too large for a diskette image");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(record, std::strerror(errno));
    // The file has shrunk since fstat, and the resize below cuts off the unfilled zeros. Bytes
    // added since then are not read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

/// The bytes of the member `record.member` of the archive `record.image`.
std::vector<std::uint8_t> MemberBytes(const DiskRecord& record) {
  std::optional<std::vector<std::uint8_t>> found;
  try {
    ReadArchive(record.image, [&](const std::string& member, std::span<const std::uint8_t> bytes) {
      // The span is valid only during the call, so the bytes are copied; of two members with the
      // same path the first is kept.
      if (!found && member == record.member) found.emplace(bytes.begin(), bytes.end());
    });
  } catch (const std::runtime_error& error) {
    CannotRead(record, error.what());
  }
  if (!found) CannotRead(record, "the archive no longer holds it");
  return std::move(*found);
}

}  // namespace

drives::Disk ReadCataloguedDisk(const DiskRecord& record) {
  // The image disks/set.zip with member A.IMG gives "set.zip//A.IMG".
  const std::string name = std::filesystem::path(record.image).filename().string() +
                           (record.member.empty() ? "" : "//" + record.member);
  try {
    if (record.kind == "folder" || record.kind == "device") return drives::ReadDisk(record.image);
    return drives::ReadDiskFromMemory(
        record.member.empty() ? FileBytes(record) : MemberBytes(record), name);
  } catch (const drives::DriveError& error) {
    throw StoreError(std::string("cannot read the disk: ") + error.what());
  }
}

}  // namespace catalogue
