#include "catalogue/scan/scan_scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace catalogue {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "quorvent-scan-";
/// Made in a folder once its scan holds the lock: from then on a free lock means the scan is
/// gone.
constexpr char kLockedMark[] = ".locked";
/// A folder without the mark is one whose scan ended between making it and locking it (or one
/// of an older quorvent): gone for certain after this long.
constexpr auto kUnmarkedAge = std::chrono::hours(1);

std::string& ScratchPath() {
  static std::string path;
  return path;
}

/// Whether `folder` (open in `fd`, its lock taken here) is old enough to be no live scan's
/// though it bears no mark.
bool LongUnmarked(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  const auto made = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  return std::chrono::system_clock::now() - made > kUnmarkedAge;
}

}  // namespace

int SweepScanScratch(std::string temporary) {
  int swept = 0;
  std::error_code error;
  if (temporary.empty()) temporary = fs::temp_directory_path(error).string();
  for (fs::directory_iterator it(temporary, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    struct stat info {};
    // Only a folder of this user's own, never through a link.
    if (lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid()) {
      continue;
    }
    process::OwnedFd folder(
        open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live scan
    if (faccessat(folder.get(), kLockedMark, F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
        !LongUnmarked(folder.get())) {
      continue;
    }
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
    if (!ignored) ++swept;
  }
  return swept;
}

ScanScratch::ScanScratch() {
  if (const char* was = getenv("TMPDIR")) was_ = was;
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return;
  temporary_ = temporary.string();
  std::string pattern = (temporary / (std::string(kPrefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return;
  lock_.Reset(open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  process::OwnedFd mark;
  if (lock_.valid() && flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) {
    mark.Reset(openat(lock_.get(), kLockedMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  }
  if (!mark.valid()) {
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    lock_.Reset();
    return;
  }
  ScratchPath() = pattern;
  setenv("TMPDIR", pattern.c_str(), 1);
}

ScanScratch::~ScanScratch() {
  if (ScratchPath().empty()) return;
  if (was_) {
    setenv("TMPDIR", was_->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  RemoveScanScratch();
  ScratchPath().clear();
}

void RemoveScanScratch() {
  std::error_code ignored;
  if (!ScratchPath().empty()) fs::remove_all(ScratchPath(), ignored);
}

}  // namespace catalogue
