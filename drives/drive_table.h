#pragma once
// The drive letters of the interpreter and the paths typed with them: A: and B: are what the
// settings name, C: and no letter are the current directory, and a path never climbs out of the
// root of its drive.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives/drive.h"
#include "drives/volume.h"

namespace drives {

/// Reads the volume of what a drive setting names (drive_value.h): a folder, an image file, a
/// block device, a named format or a partition. Throws DriveError with a reason that names
/// `value`.
Volume ReadDriveValue(const std::string& value, const ReadOptions& options);

/// A typed path ("A:\*.*", "TEMP", "c:sub\..\file") taken apart.
struct DosPath {
  char drive = 'C';                ///< upper case; 'C' when no letter was typed
  std::vector<std::string> parts;  ///< from the drive's root, with "." and ".." worked out
};

/// Splits `typed` at '\' and '/'. Nothing when a ".." would climb above the drive's root.
std::optional<DosPath> ParseDosPath(std::string_view typed);

/// What each drive letter stands for, fixed for one run of the interpreter.
class DriveTable {
 public:
  /// `drive_a` and `drive_b` as the settings give them (nothing or "" = not set).
  DriveTable(std::optional<std::string> drive_a, std::optional<std::string> drive_b,
             std::string current_directory);

  /// From QUORVENT_DRIVE_A, QUORVENT_DRIVE_B and the current directory.
  static DriveTable FromEnvironment();

  /// Whether `letter` (upper case) names a drive at all.
  bool Exists(char letter) const { return letter == 'A' || letter == 'B' || letter == 'C'; }

  /// The drive behind `letter`. For A: and B: what the setting names is looked at on every
  /// read, so a Retry sees a diskette put in meanwhile: a folder, or a FAT image or block device.
  std::unique_ptr<Drive> DriveFor(char letter) const;

  /// What `letter` stands for: the setting of A: or B: (nothing when it is not set), the
  /// current directory for C:.
  std::optional<std::string> ValueOf(char letter) const;

  /// Opens the file `typed` with open(2) `flags` (and mode 0666 when it creates), for a
  /// redirection. Only folder drives hold files that can be opened; the file must lie beneath
  /// the drive's root, links included; a file opened for writing is reached through no
  /// symbolic link at all (ELOOP). Returns the descriptor, or -1 with errno set.
  int OpenFile(std::string_view typed, int flags) const;

 private:
  /// The Linux folder whose files `letter` holds, when it is a folder drive.
  std::optional<std::string> FolderFor(char letter) const;

  std::optional<std::string> drive_a_;
  std::optional<std::string> drive_b_;
  std::string current_directory_;
};

}  // namespace drives
