#include "catalogue/scan/scan_walk.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>
#include <utility>

#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_options.h"
#include "collection/archives.h"

namespace catalogue {
namespace {

namespace fs = std::filesystem;

std::string Absolute(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).string();
}

JobKind KindOfFile(const std::string& path) {
  return IsArchiveName(path) ? JobKind::kArchive : JobKind::kImage;
}

/// Adds to `found` the images and archives in `top` and every folder below it (links to folders
/// are not followed, so no loop). A folder that cannot be read, a walk that fails half-way, and
/// anything named as an image that is no file go to `problems`, each with its reason: the rest
/// of the walk goes on.
void Walk(const std::string& top, std::vector<std::string>& found,
          std::vector<std::string>& problems, std::vector<std::string>& passed) {
  std::vector<fs::path> folders{top};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::directory_entry& entry = *it;
      std::error_code status_error;
      if (entry.is_directory(status_error) && !entry.is_symlink(status_error)) {
        folders.push_back(entry.path());
        continue;
      }
      const std::string name = entry.path().filename().string();
      if (!IsImageName(name) && !IsArchiveName(name)) {
        // Of another name: an image when its contents say so.
        (IsImageFile(entry.path().string()) ? found : passed).push_back(entry.path().string());
        continue;
      }
      struct stat info {};
      if (stat(entry.path().c_str(), &info) != 0) {
        problems.push_back(entry.path().string() + ": " + std::strerror(errno));
      } else if (std::optional<std::string> why = NotAFile(info.st_mode); !why) {
        found.push_back(entry.path().string());
      } else if (!S_ISDIR(info.st_mode)) {  // a link to a folder is passed over
        problems.push_back(entry.path().string() + ": " + *why);
      }
    }
    if (error) problems.push_back(folder.string() + ": " + error.message());
  }
}

}  // namespace

std::vector<ScanJob> Plan(const ScanOptions& options, std::vector<std::string>& problems,
                          std::vector<std::string>& passed) {
  std::vector<ScanJob> jobs;
  // The catalogue and the files beside it are never read as images: nothing but SQLite opens
  // them in this process, and a disk made of them would be read, by verify or extract, while the
  // catalogue is open.
  std::set<std::pair<dev_t, ino_t>> own;
  for (const char* end : {"", "-wal", "-shm", "-journal"}) {
    struct stat info {};
    if (stat((options.catalogue + end).c_str(), &info) == 0) own.insert({info.st_dev, info.st_ino});
  }
  auto add = [&](const std::string& path, const std::string& named, JobKind kind) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && own.count({info.st_dev, info.st_ino})) {
      problems.push_back(named + ": the catalogue itself, or a file of it; it is not read");
    } else {
      jobs.push_back({path, kind});
    }
  };
  for (const std::string& given : options.paths) {
    std::string path = Absolute(given);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      // Nothing there (a path mistyped): nothing to record.
      problems.push_back(given + ": " + std::strerror(errno));
    } else if (S_ISBLK(info.st_mode)) {
      jobs.push_back({path, JobKind::kDevice});
    } else if (S_ISDIR(info.st_mode) && options.folders_are_drives) {
      jobs.push_back({path, JobKind::kFolder});
    } else if (S_ISDIR(info.st_mode)) {
      std::vector<std::string> found;
      Walk(path, found, problems, passed);
      std::sort(found.begin(), found.end());
      for (const std::string& file : found) add(file, file, KindOfFile(file));
    } else if (std::optional<std::string> why = NotAFile(info.st_mode)) {
      problems.push_back(given + ": " + *why);
    } else {
      add(path, given, KindOfFile(path));
    }
  }
  // A path named and found in a folder named too is told once.
  std::set<std::string> told;
  std::erase_if(problems, [&](const std::string& problem) { return !told.insert(problem).second; });
  std::sort(jobs.begin(), jobs.end(),
            [](const ScanJob& a, const ScanJob& b) { return a.path < b.path; });
  jobs.erase(std::unique(jobs.begin(), jobs.end(),
                         [](const ScanJob& a, const ScanJob& b) { return a.path == b.path; }),
             jobs.end());
  return jobs;
}

bool CatalogueOutOfReach(const ScanOptions& options) {
  struct stat info {};
  if (lstat(options.catalogue.c_str(), &info) == 0 || errno != ENOENT) return false;
  const std::string catalogue = Absolute(options.catalogue);
  return std::none_of(options.paths.begin(), options.paths.end(), [&](const std::string& given) {
    std::string path = Absolute(given);
    // The catalogue's own names (-wal, -shm, -journal) start with its name.
    if (path.starts_with(catalogue)) return true;
    if (!path.ends_with('/')) path += '/';
    return catalogue.starts_with(path);
  });
}

}  // namespace catalogue
