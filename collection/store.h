#pragma once
// The catalogue file: an SQLite database in WAL mode that the scanner, the interpreter and every
// command of quorvent-catalogue share. Opening it checks that it is a catalogue of a schema this
// program knows and, for writing, that it may be written, before anything in it is touched; a
// disk is recorded in one transaction, so a scan that ends at any moment leaves every finished
// disk and no half one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/sqlite_db.h"
#include "collection/store_file.h"  // IWYU pragma: export (Access, IsReadOnlyCatalogue)

namespace catalogue {

/// Where the catalogue is: `--catalogue FILE` (given), else QUORVENT_CATALOGUE, else
/// $XDG_DATA_HOME/quorvent/catalogue.sqlite, else ~/.local/share/quorvent/catalogue.sqlite.
/// `is_default` says whether it is the last two, whose folder is made when missing.
std::string CataloguePath(const std::optional<std::string>& given, bool* is_default = nullptr);

/// What a rescan compares: the stored container's size, time and hashes.
struct KnownDisk {
  std::int64_t id = 0;
  std::int64_t file_size = 0;
  std::int64_t mtime_ns = 0;
  std::optional<Hashes> container;
  bool failed = false;  ///< it could not be read
  std::string member;   ///< its path inside an archive; empty when it is in none
};

/// A disk as lists name it: its id, where it is and its label.
struct DiskSummary {
  std::int64_t id = 0;
  std::string image;
  std::string member;
  std::string label;  ///< the root label without its padding, in UTF-8; empty when none
};

/// What Keep() did with a disk.
enum class Kept {
  kAsItWas,         ///< held as it is (at most its size or time brought up to date)
  kRecorded,        ///< new, or changed along with its size or time
  kChangedInPlace,  ///< its bytes changed while its size and time stayed: recorded, the
                    ///< earlier hashes kept in its history
};

class Store {
 public:
  /// Opens the catalogue at `path`. For kWrite it is made when missing (with its folder when
  /// `make_folder`); for kRead it must exist. Throws StoreError, with the path and what to do,
  /// for a file that is not a catalogue, a catalogue of a newer schema, a read-only one opened
  /// for writing, or an older one that cannot be brought up to date; such a file is not changed.
  Store(const std::string& path, Access access, bool make_folder = false);
  /// Leaves the catalogue as LeaveCatalogue() says.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Database& db() { return db_; }

  const std::string& path() const { return path_; }

  /// The disk kept for `image` and `member`, when there is one.
  std::optional<KnownDisk> Find(const std::string& image, const std::string& member);
  /// Every disk kept, by its image path (an archive's members, or the image itself), each
  /// image's disks by id.
  std::map<std::string, std::vector<KnownDisk>> AllKnown();

  /// Records `disk` in one transaction: a disk already kept for its image and member is replaced
  /// in place (same id, its note kept, what it held before kept in its history unless it is
  /// what is recorded again), else a new one is added with an id never given before. Gives its
  /// id.
  std::int64_t Record(const DiskRecord& disk);
  /// Records `disk` unless the catalogue holds it as it is. A disk whose container differs only
  /// in its size or time gets only those.
  Kept Keep(const DiskRecord& disk);
  /// A container whose bytes are unchanged but whose size or time differ: only those change.
  void Touch(std::int64_t id, std::int64_t file_size, std::int64_t mtime_ns);
  /// Forgets a disk, its entries and its history; its id is not given again.
  void Forget(std::int64_t id);

  /// Sets what `note` gives (fields that are nothing keep their value).
  void SetNote(std::int64_t id, const DiskNote& note);
  DiskNote Note(std::int64_t id);

  /// The disk `id` as it was recorded; throws StoreError when there is none.
  DiskRecord Load(std::int64_t id);

  /// The disks that `named` names: an id, an image path (an archive: every member; an image path
  /// followed by "//" and a member), an image's file name or a member's name, or a volume label
  /// (without regard to case), tried in that order.
  std::vector<DiskSummary> Resolve(std::string_view named);
  /// Exactly one disk for `named`, or StoreError saying there is none or listing the disks it
  /// could be: the one way every DISK a user gives (on the command line, in an answers file) is
  /// read.
  DiskSummary ResolveOne(std::string_view named);
  /// Every disk, by id.
  std::vector<DiskSummary> AllDisks();

  /// While set, Record() notes each disk for the text index instead of indexing it
  /// (deferred_index.h): for a scan that builds the index at its end.
  void set_text_deferred(bool deferred) { text_deferred_ = deferred; }

 private:
  std::string path_;
  Database db_;
  bool text_deferred_ = false;
};

/// `image`, `member` as a user names them: "IMAGE" or "IMAGE//MEMBER".
std::string DiskPlace(const std::string& image, const std::string& member);

/// The 11 bytes of a label without its trailing blanks, in UTF-8.
std::string LabelText(const std::optional<std::string>& label);

}  // namespace catalogue
