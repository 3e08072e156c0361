#include "collection/record_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/store.h"
#include "drives/drive.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

/// The bytes of the regular file at `path`, when it can be read whole and is not too large.
bool ReadSmallFile(const std::string& path, const struct stat& info,
                   std::vector<std::uint8_t>& bytes) {
  if (static_cast<std::uint64_t>(info.st_size) > kLargestImage) return false;
  // Without waiting: a FIFO put there since it was looked at would hold the open for ever.
  process::OwnedFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!fd.valid() || fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done == bytes.size();
}

/// What DIR read of a drive, as a disk: the root's label, entries and free space.
void TakeListing(const drives::RootDirectory& root, DiskRecord& disk) {
  disk.root_label = root.label;
  disk.free_bytes = root.free_bytes;
  for (const drives::DirEntry& entry : root.entries) {
    FileRecord file;
    file.name.fill(' ');
    std::copy_n(entry.name.begin(), std::min<std::size_t>(entry.name.size(), 8), file.name.begin());
    std::copy_n(entry.extension.begin(), std::min<std::size_t>(entry.extension.size(), 3),
                file.name.begin() + 8);
    file.attributes = entry.attributes;
    file.size = entry.size;
    file.dos_date = entry.dos_date;
    file.dos_time = entry.dos_time;
    disk.files.push_back(file);
  }
}

}  // namespace

std::string RecordDrive(const std::string& catalogue, const std::string& value,
                        const drives::RootDirectory& listed) {
  try {
    DiskRecord disk;
    struct stat info {};
    bool plain = stat(value.c_str(), &info) == 0;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(value, error);
    disk.image = plain ? std::filesystem::weakly_canonical(absolute, error).string() : value;
    std::vector<std::uint8_t> bytes;
    if (plain && S_ISREG(info.st_mode) && ReadSmallFile(value, info, bytes)) {
      // An image file, as a scan records it: with its size, time and container hashes.
      disk.kind = "image";
      disk.file_size = info.st_size;
      disk.mtime_ns =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
      ReadImage(bytes, std::filesystem::path(value).filename().string(), disk);
    } else if (!plain || S_ISDIR(info.st_mode)) {
      // A folder, or an image named with its type or partition (TYPE:PATH, PATH@N).
      disk.kind = plain ? "folder" : "image";
      ReadDrive(disk);
    } else {
      disk.kind = "device";
      TakeListing(listed, disk);
    }
    if (disk.failure) return "the catalogue did not record it: " + disk.failure->reason;
    Store store(catalogue, Access::kWrite);
    store.Keep(disk);
    return {};
  } catch (const std::exception& error) {
    return std::string("the catalogue did not record it: ") + error.what();
  }
}

}  // namespace catalogue
