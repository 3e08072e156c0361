#include "sheets/partial_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "process/io.h"
#include "process/owned_fd.h"
#include "process/signals.h"

namespace quorvent::sheets {

namespace {

constexpr std::string_view kMark = ".quorvent-partial-";

// The partials being written, for the end of the run on a signal: fixed storage, changed only
// with signals deferred, so that the signal thread finds each slot whole. An output has a
// partial file or a folder of them, and a page of that folder may be in progress.
constexpr std::size_t kSlots = 4;
std::array<std::array<char, 4096>, kSlots> unfinished{};

void Note(const std::string& path) {
  for (auto& slot : unfinished) {
    if (slot[0] != '\0' || path.size() >= slot.size()) continue;
    std::memcpy(slot.data(), path.c_str(), path.size() + 1);
    return;
  }
}

// Removes a folder's files and then the folder, or a file.
void RemovePath(const char* path) {
  if (DIR* folder = opendir(path)) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(folder);
    for (const std::string& name : names) unlink((std::string(path) + "/" + name).c_str());
    rmdir(path);
    return;
  }
  unlink(path);
}

// Whether a process of id `pid` exists (one of another user counts as existing).
bool Alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

std::string PartialName(const std::string& target) {
  return target + std::string(kMark) + std::to_string(getpid());
}

void SweepPartials(const std::string& target) {
  const std::filesystem::path path(target);
  const std::string prefix = path.filename().string() + std::string(kMark);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string id = name.substr(prefix.size());
    if (id.empty() || id.size() > 9 || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long pid = std::stol(id);
    if (pid != getpid() && !Alive(pid)) RemovePath(entry.path().c_str());
  }
}

int CreatePartialFile(const std::string& target, std::string& path) {
  SweepPartials(target);
  path = PartialName(target);
  // A signal right after the file is made must find it noted for removal.
  const process::HoldDeferred together;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) Note(path);
  return fd;
}

bool CreatePartialFolder(const std::string& target, std::string& path) {
  SweepPartials(target);
  path = PartialName(target);
  const process::HoldDeferred together;
  if (mkdir(path.c_str(), 0777) != 0) return false;
  Note(path);
  return true;
}

std::optional<std::string> StartReplacing(const std::string& target, std::string& error) {
  std::string path;
  process::OwnedFd copy(CreatePartialFile(target, path));
  if (!copy.valid()) {
    error = "cannot write beside " + target + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const int fd = copy.get();
  bool copied = true;
  process::OwnedFd source(open(target.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (source.valid() && fstat(source.get(), &info) == 0) {
    fchmod(fd, info.st_mode & 07777);
    std::vector<char> block(1 << 16);
    for (;;) {
      const ssize_t got = read(source.get(), block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        copied = got == 0;
        break;
      }
      if (!process::WriteAll(fd, std::string_view(block.data(), static_cast<std::size_t>(got)))) {
        copied = false;
        break;
      }
    }
  } else if (errno != ENOENT) {
    copied = false;
  }
  const int failure = errno;
  source.Reset();
  if (!copy.Close() || !copied) {
    error = "cannot copy " + target + " to add to it: " + std::strerror(copied ? errno : failure);
    RemovePartial(path);
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> CompletePartial(const std::string& path, const std::string& target) {
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    RemovePartial(path);
    return why;
  }
  ForgetUnfinished(path);
  return std::nullopt;
}

void RemovePartial(const std::string& path) {
  RemovePath(path.c_str());
  ForgetUnfinished(path);
}

void ForgetUnfinished(const std::string& path) {
  const process::HoldDeferred together;
  for (auto& slot : unfinished) {
    if (path == slot.data()) slot[0] = '\0';
  }
}

void RemoveUnfinishedOutput() {
  // The pages of a folder before the folder.
  for (auto slot = unfinished.rbegin(); slot != unfinished.rend(); ++slot) {
    if ((*slot)[0] != '\0') RemovePath(slot->data());
    (*slot)[0] = '\0';
  }
}

}  // namespace quorvent::sheets
