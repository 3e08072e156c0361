#pragma once
// The folder a site is written into, written again only where it changed. A list beside the
// pages (.quorvent-site) keeps a fingerprint of what made each file: a page's text, a picture's
// printer stream. A file whose fingerprint is the same, and that is still there, is not
// written again; a file of the last export that this one does not make (the page of a disk
// pruned since) is removed. Each file is written under a temporary name and then renamed, so a
// browser never reads half a page. The folder of a site is only ever written by an export: a
// folder that holds other files and no such list is refused.

#include <cstddef>
#include <map>
#include <string>

#include "process/owned_fd.h"

namespace catalogue {

/// A fingerprint: the SHA-1 of `bytes` in hex.
std::string Fingerprint(const std::string& bytes);

class SiteFolder {
 public:
  /// Opens (makes, when missing) the folder `path` and holds it against another export until
  /// its end; StoreError when it cannot be used.
  explicit SiteFolder(std::string path);
  ~SiteFolder();
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  /// Whether the file at `name` (from the folder) was made from `fingerprint` and is there.
  bool Unchanged(const std::string& name, const std::string& fingerprint) const;
  /// Writes `bytes` to `name` unless they are what it holds; gives whether it was written.
  bool Write(const std::string& name, const std::string& bytes);
  /// Records that `name`, written by the caller, was made from `fingerprint`.
  void Made(const std::string& name, const std::string& fingerprint);
  /// Writes `bytes` to `name` whatever it holds, for a caller that recorded it with Made();
  /// safe to call from several threads at once.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  /// The place of `name`.
  std::string PathOf(const std::string& name) const;
  /// Makes the folder `name` in the site's folder, when missing.
  void MakeFolder(const std::string& name);

  /// Removes what the last export made and this one did not, and saves the list.
  void Finish();

  std::size_t written() const { return written_; }
  std::size_t unchanged() const { return unchanged_; }

 private:
  std::string path_;
  process::OwnedFd lock_;  // the folder, open and locked (flock) while the export writes it
  std::map<std::string, std::string> before_;  // name -> fingerprint, as the last export left it
  std::map<std::string, std::string> now_;
  bool listed_ = false;  // the list on disk holds before_
  std::size_t written_ = 0, unchanged_ = 0;
};

}  // namespace catalogue
