/*
 * Keeps a folder in step with an export: files whose bytes changed are written, and those no
 * longer made are removed. The constructor locks the folder and reads the last export's list into
 * before_, from name to fingerprint. Write and Made note in now_ what this export makes, and
 * Unchanged compares against before_. WriteFile only puts bytes on the disk, so its caller has to
 * call Made as well. Finish comes last, as it takes names absent from now_ for leftovers, and it
 * saves now_ as the next list.
 */
#include "catalogue/exports/site/site_folder.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "collection/hashes.h"
#include "collection/sqlite_db.h"
#include "process/io.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

constexpr const char kListName[] = ".quorvent-site";
// Has to match the list's first line exactly; with another heading, a folder that holds files is
// refused.
constexpr const char kListHeading[] = "quorvent-catalogue site 1";

std::string Why() { return std::strerror(errno); }

// Whether `name` from the list is one an export makes: a relative path inside the folder. A
// list changed by hand must never make Finish() remove a file elsewhere.
bool IsSiteName(const std::string& name) {
  if (name.empty() || name.front() == '/' ||
      name.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/") !=
          std::string::npos) {
    return false;
  }
  // Two dots are refused anywhere in a name, so a..b fails as well as ../a.
  return name.find("..") == std::string::npos;
}

}  // namespace

std::string Fingerprint(const std::string& bytes) {
  Sha1 sha1{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), sha1.data(), &size, EVP_sha1(), nullptr) != 1) {
    throw StoreError("cannot hash a page of the site");
  }
  return Hex(sha1);
}

SiteFolder::SiteFolder(std::string path) : path_(std::move(path)) {
  std::error_code error;
  std::filesystem::create_directories(path_, error);
  if (error || !std::filesystem::is_directory(path_)) {
    throw StoreError("cannot make the folder " + path_ + ": " +
                     (error ? error.message() : "it is not a folder"));
  }
  // One export at a time into a folder: a second would mix its pages and list with the first's.
  lock_.Reset(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The lock is tried without waiting, and it lasts as long as lock_ stays open.
  if (!lock_.valid() || flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    const std::string why = errno == EWOULDBLOCK ? "another export is writing it" : Why();
    throw StoreError("cannot write the site into " + path_ + ": " + why);
  }
  std::ifstream list(PathOf(kListName));
  std::string line;
  if (list && std::getline(list, line) && line == kListHeading) {
    while (std::getline(list, line)) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos && IsSiteName(line.substr(tab + 1)))
        before_[line.substr(tab + 1)] = line.substr(0, tab);
    }
    listed_ = true;
    return;
  }
  // Reached without a usable list. A folder that cannot be examined also counts as not empty here,
  // and is refused.
  if (!std::filesystem::is_empty(path_, error)) {
    throw StoreError("the folder " + path_ +
                     " holds other files and no site written by export: give a new or empty "
                     "folder");
  }
}

std::string SiteFolder::PathOf(const std::string& name) const { return path_ + "/" + name; }

void SiteFolder::MakeFolder(const std::string& name) {
  const std::string place = PathOf(name);
  if (mkdir(place.c_str(), 0777) != 0 && errno != EEXIST) {
    throw StoreError("cannot make the folder " + place + ": " + Why());
  }
  // The pages go into the site's own folders, never through a link to somewhere else.
  struct stat info {};
  if (lstat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw StoreError("cannot write into " + place + ": it is not a folder of the site");
  }
}

SiteFolder::~SiteFolder() = default;

// The content is not read again: the listed fingerprint has to match and a regular file has to be
// there. A deleted file, or a link in its place, is therefore written anew.
bool SiteFolder::Unchanged(const std::string& name, const std::string& fingerprint) const {
  auto known = before_.find(name);
  if (known == before_.end() || known->second != fingerprint) return false;
  struct stat info {};
  return lstat(PathOf(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void SiteFolder::Made(const std::string& name, const std::string& fingerprint) {
  now_[name] = fingerprint;
}

bool SiteFolder::Write(const std::string& name, const std::string& bytes) {
  const std::string fingerprint = Fingerprint(bytes);
  Made(name, fingerprint);
  if (Unchanged(name, fingerprint)) {
    ++unchanged_;
    return false;
  }
  WriteFile(name, bytes);
  ++written_;
  return true;
}

// The bytes go to a temporary file beside the target, and the rename then replaces the target in
// one step, so a failure leaves the old page whole. It changes no member, which lets the drawing
// threads call it at once.
void SiteFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::string place = PathOf(name);
  std::string temporary = place + ".XXXXXX";
  process::OwnedFd fd(mkstemp(temporary.data()));
  if (!fd.valid()) throw StoreError("cannot write " + place + ": " + Why());
  // The mask can only be read by setting it, which affects the whole process, so this happens
  // once. mkstemp makes a private file; a mask of 022 turns 0666 into 0644.
  static const mode_t mask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  bool good = fchmod(fd.get(), 0666 & ~mask) == 0 && process::WriteAll(fd.get(), bytes);
  // The reason is taken before closing and unlinking, which may change errno.
  const std::string why = good ? "" : Why();
  if (!fd.Close() && good) good = false;
  if (good && std::rename(temporary.c_str(), place.c_str()) == 0) return;
  const std::string reason = why.empty() ? Why() : why;
  unlink(temporary.c_str());
  throw StoreError("cannot write " + place + ": " + reason);
}

void SiteFolder::Finish() {
  for (const auto& [name, fingerprint] : before_) {
    if (now_.count(name) == 0) unlink(PathOf(name).c_str());
  }
  // With the same names and fingerprints as before, the list on disk already holds and is left
  // alone.
  if (now_ == before_ && listed_) return;
  std::string list = std::string(kListHeading) + "\n";
  for (const auto& [name, fingerprint] : now_) list += fingerprint + "\t" + name + "\n";
  WriteFile(kListName, list);
  before_ = now_;
  listed_ = true;
}

}  // namespace catalogue
