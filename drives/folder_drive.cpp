#include "drives/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "drives/short_names.h"
#include "drives/volume.h"

namespace drives {
namespace {

/// Closes the directory stream on every way out of ReadRoot.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

/// Far more entries than any diskette holds: a folder tree beyond it is no diskette's.
constexpr std::size_t kMostWalkedEntries = 65536;

class FolderDrive : public Drive {
 public:
  explicit FolderDrive(std::string path) : path_(std::move(path)) {}

  Volume ReadVolume(const ReadOptions& options) override {
    root_ = RealPath(path_);
    Volume volume;
    std::vector<std::uint64_t> file_sizes;
    ReadFolder(path_, "\\", volume, file_sizes);
    // Each subdirectory after the folder that holds it; a link is never followed into one, so
    // the walk ends, and one that cannot be read is noted and passed by.
    for (std::size_t i = 0; options.subdirectories && i < volume.entries.size(); ++i) {
      if (volume.entries.size() > kMostWalkedEntries) {
        volume.problems.push_back("more entries than a diskette holds: the rest is not read");
        break;
      }
      const VolumeEntry& entry = volume.entries[i];
      if (!(entry.attributes & kDirectory) || entry.linux_path.empty()) continue;
      const std::string linux_path = entry.linux_path, path = entry.path;
      try {
        ReadFolder(linux_path, path, volume, file_sizes);
      } catch (const DriveError& error) {
        volume.problems.push_back(path + ": " + error.what());
      }
    }
    struct statvfs fs {};
    if (statvfs(path_.c_str(), &fs) != 0) Fail(path_, "cannot measure");
    volume.free_bytes = FolderFreeBytes(std::uint64_t{fs.f_blocks} * fs.f_frsize,
                                        std::uint64_t{fs.f_bavail} * fs.f_frsize, file_sizes);
    return volume;
  }

 private:
  /// Adds the entries of the Linux folder `linux_path`, which stands for `directory` ("\" or
  /// "\GAMES") on the drive, to `volume`.
  void ReadFolder(const std::string& linux_path, const std::string& directory, Volume& volume,
                  std::vector<std::uint64_t>& file_sizes) const {
    std::unique_ptr<DIR, DirCloser> dir(opendir(linux_path.c_str()));
    if (!dir) Fail(linux_path, "cannot open");
    struct Found {
      std::string name;
      struct stat info;
      std::string target;  ///< the Linux file it stands for; for a link, what it leads to
      bool link = false;
    };
    std::vector<Found> found;
    for (;;) {
      errno = 0;
      dirent* item = readdir(dir.get());
      if (!item) {
        if (errno != 0) Fail(linux_path, "cannot read");
        break;
      }
      // Dot files are the hidden files of Linux; "." and ".." are among them.
      if (item->d_name[0] == '.') continue;
      Found entry{item->d_name, {}, "", false};
      // A broken link, a link out of the drive or an entry removed meanwhile is simply not there
      // to list. A folder whose entries may not be looked at is not a blank diskette.
      if (!StatWithin(dirfd(dir.get()), linux_path, item->d_name, entry.info, entry.target,
                      entry.link)) {
        if (errno == EACCES || errno == EPERM) Fail(linux_path, "cannot examine its entries");
        continue;
      }
      if (!S_ISREG(entry.info.st_mode) && !S_ISDIR(entry.info.st_mode)) continue;
      found.push_back(std::move(entry));
    }
    // Linux gives no meaningful order; name order keeps listings and short names repeatable.
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });

    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    std::vector<ShortName> short_names = AssignShortNames(names);

    for (std::size_t i = 0; i < found.size(); ++i) {
      const struct stat& info = found[i].info;
      VolumeEntry entry;
      entry.name = short_names[i].name;
      entry.extension = short_names[i].extension;
      const std::string padded = (entry.name + std::string(8, ' ')).substr(0, 8) +
                                 (entry.extension + std::string(3, ' ')).substr(0, 3);
      std::copy_n(padded.begin(), 11, entry.stored_name.begin());
      DosStamp stamp = DosStampFor(info.st_mtime);
      entry.dos_date = stamp.date;
      entry.dos_time = stamp.time;
      if (S_ISDIR(info.st_mode)) {
        entry.attributes = kDirectory;
      } else {
        entry.attributes = kArchive;
        auto size = static_cast<std::uint64_t>(info.st_size);
        file_sizes.push_back(size);
        // A FAT size field holds at most 4 GiB - 1; no diskette file comes near it.
        entry.size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
      }
      entry.directory = directory;
      entry.path = (directory == "\\" ? "" : directory) + "\\" + entry.name +
                   (entry.extension.empty() ? "" : "." + entry.extension);
      // The Linux name is the entry's long name, as on a disk that later systems wrote.
      if (found[i].name != entry.path.substr(entry.path.rfind('\\') + 1)) {
        entry.long_name = found[i].name;
      }
      // A folder reached through a link is listed, never walked: the walk cannot loop.
      if (!(found[i].link && S_ISDIR(info.st_mode))) entry.linux_path = found[i].target;
      volume.entries.push_back(std::move(entry));
    }
  }

 private:
  /// What `name` in the folder `linux_path` (open as `folder`) is: the entry itself, or for a
  /// symbolic link what it leads to, when that lies within the drive's root. A link out of the
  /// drive is not followed, so the listing never tells of a file outside it. `target` is the
  /// Linux file to read it from, `link` whether it was reached through a link. False with errno
  /// set when the entry itself cannot be looked at, with errno 0 for a link that leads nowhere
  /// to list.
  bool StatWithin(int folder, const std::string& linux_path, const char* name, struct stat& info,
                  std::string& target, bool& link) const {
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    link = S_ISLNK(info.st_mode);
    if (!link) {
      target = linux_path + "/" + name;
      return true;
    }
    const std::optional<std::string> real =
        root_ ? RealPath(linux_path + "/" + name) : std::nullopt;
    const bool listed = real && Within(*real, *root_) && stat(real->c_str(), &info) == 0;
    if (!listed) errno = 0;
    if (listed) target = *real;
    return listed;
  }

  static std::optional<std::string> RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
  }

  /// Whether `path` is `root` or lies beneath it (both resolved, without links).
  static bool Within(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
  }

  [[noreturn]] static void Fail(const std::string& path, const char* what) {
    const int err = errno;
    // A refusal says all; another error says what could not be done.
    const bool denied = err == EACCES || err == EPERM;
    throw DriveError(FailureFor(err), path + ": " + (denied ? "" : std::string(what) + ": ") +
                                          ReasonFor(err, false));
  }

  std::string path_;
  std::optional<std::string> root_;  ///< the folder with every link resolved, during ReadRoot
};

}  // namespace

DosStamp DosStampFor(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local) || local.tm_year < 80) return {(0 << 9) | (1 << 5) | 1, 0};
  if (local.tm_year > 207) return {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  DosStamp stamp;
  stamp.date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                          local.tm_mday);
  // A leap second (tm_sec 60) would overflow the two-second field.
  int seconds = std::min(local.tm_sec, 59);
  stamp.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2);
  return stamp;
}

std::uint64_t FolderFreeBytes(std::uint64_t filesystem_bytes, std::uint64_t filesystem_free,
                              const std::vector<std::uint64_t>& file_sizes) {
  if (filesystem_bytes <= kLargestDisketteBytes) return filesystem_free;
  std::uint64_t used = 0;
  for (std::uint64_t size : file_sizes) {
    used += (size + 511) / 512 * 512;
    if (used >= kDisketteFreeBytes) return 0;
  }
  return kDisketteFreeBytes - used;
}

std::unique_ptr<Drive> MakeFolderDrive(const std::string& path) {
  return std::make_unique<FolderDrive>(path);
}

}  // namespace drives
