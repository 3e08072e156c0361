#pragma once
// Copying a catalogued disk's files out onto the host, for `extract` and `find --extract`: each
// file under its long name when the disk gives it one, else its 8.3 name, made safe for the host
// (host_names.h), in the folders that hold it on the disk, with its DOS date as its time. A file
// already there is kept unless the user asked to replace it; each file written is checked
// against the SHA-1 its scan recorded.

#include <cstddef>
#include <string>
#include <vector>

#include "drives/disk.h"
#include "process/owned_fd.h"

namespace catalogue {

struct DiskRecord;
struct FileRecord;
struct Hit;
class Store;

/// Which entries of `volume` (by index in volume.entries) `patterns` choose: a DOS wildcard
/// ("*.TXT") matches a file or folder of any folder by its 8.3 or its long name; a path on the
/// disk ("GAMES\DOOM.EXE", "\GAMES\*.EXE") matches from the root, each part by either name. A
/// folder chosen brings everything below it. No pattern chooses every entry. `unmatched` gets the
/// patterns that chose nothing.
std::vector<bool> ChooseEntries(const drives::Volume& volume,
                                const std::vector<std::string>& patterns,
                                std::vector<std::string>& unmatched);

/// Opens the file `name` in `folder` (a descriptor, or AT_FDCWD) to be written: made new, or
/// with `force` replacing a file of that name (a symbolic link there is replaced, never
/// followed). -1 with errno set when it cannot be; with `kept` set when it is there and not
/// `force`.
int OpenToWrite(int folder, const std::string& name, bool force, bool& kept);

/// Writes files of disks into one folder of the host; says on standard error what it could not
/// do. Every file and folder is made beneath the folder, never through a symbolic link.
class Extractor {
 public:
  /// `folder`: where the files go, made (with its parents) when missing. `force`: a file already
  /// there is replaced. Throws StoreError when the folder cannot be made or opened.
  Extractor(const std::string& folder, bool force);

  /// Writes the entries of `disk` that `chosen` picks (by index in disk.volume.entries), with
  /// the folders that lead to them, below `subfolder` of the folder ("" for the folder itself).
  /// `record` is the disk as its scan recorded it: its files[i] is volume.entries[i] when the
  /// disk is unchanged, and gives the SHA-1 each file is checked against.
  void Take(const drives::Disk& disk, const DiskRecord& record, const std::vector<bool>& chosen,
            const std::string& subfolder = "");

  /// Says on standard error how many files were written and what went wrong; the exit status:
  /// 0 when every file chosen was written and matched its record, else 1.
  int Finish();

 private:
  /// The folder `relative` ("A/B", each part safe) beneath the root, made when missing.
  int Folder(const std::string& relative);
  /// Writes `entry` as `name` in the folder `folder`; `recorded` is its scan's record, or null
  /// when the disk no longer holds the entry that its scan recorded there.
  void WriteFile(const drives::Disk& disk, const drives::VolumeEntry& entry,
                 const FileRecord* recorded, int folder, const std::string& name,
                 const std::string& shown);
  /// OpenToWrite(), saying why and counting it when the file is kept or cannot be written.
  int OpenForWriting(int folder, const std::string& name, const std::string& shown);

  std::string folder_;
  bool force_;
  process::OwnedFd root_;
  std::size_t written_ = 0, kept_ = 0, differed_ = 0, failed_ = 0;
};

/// find --extract: writes the files `hits` found (deleted ones passed over; a folder found brings
/// nothing below it) into `folder`, each disk's in a folder of its own named by its id and its
/// label ("12-WORKDISK"), else its image's name. Gives the exit status.
int ExtractHits(Store& store, const std::vector<Hit>& hits, const std::string& folder, bool force);

}  // namespace catalogue
