/*
 * Splits a drive setting by its text and by which files exist, then looks at the resulting path to
 * choose between reading a folder and reading an image.
 */
#include "drives/drive_value.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "drives/drive.h"
#include "drives/drive_errors.h"
#include "drives/libdsk_drive.h"

namespace drives {

DriveValue ParseDriveValue(const std::string& value) {
  DriveValue parsed{value, "", 0};
  const std::size_t colon = value.find(':');
  // Only the first colon counts, and an unrecognised type before it leaves the whole value a path,
  // so file names may hold colons.
  if (colon != std::string::npos && colon > 0 && colon + 1 < value.size() &&
      IsImageType(value.substr(0, colon))) {
    parsed.type = value.substr(0, colon);
    parsed.path = value.substr(colon + 1);
    return parsed;
  }
  // A file whose own name ends in @N is that file.
  struct stat info {};
  const std::size_t at = value.rfind('@');
  // One digit must end the value: disk.img@1 is 10 long with its @ at 8, so 8 + 2 fits, while
  // disk.img@12 stays a path.
  if (at == std::string::npos || at == 0 || at + 2 != value.size() || value[at + 1] < '1' ||
      value[at + 1] > '4' || stat(value.c_str(), &info) == 0) {
    return parsed;
  }
  const std::string path = value.substr(0, at);
  if (stat(path.c_str(), &info) != 0) return parsed;
  parsed.path = path;
  parsed.partition = value[at + 1] - '0';
  return parsed;
}

ValueTarget LookAtValue(const std::string& value, const DriveValue& parsed) {
  struct stat info {};
  // A setting that leads nowhere names no diskette, whatever the reason.
  if (stat(parsed.path.c_str(), &info) != 0) {
    throw DriveError(DriveFailure::kNotReady, value + ": " + ReasonFor(errno, false));
  }
  // A folder given a format or partition fails both tests below and is refused.
  const bool named = !parsed.type.empty() || parsed.partition > 0;
  if (S_ISDIR(info.st_mode) && !named) return ValueTarget::kFolder;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return ValueTarget::kImage;
  throw DriveError(DriveFailure::kNotReady, value + ": is no folder, image file or block device");
}

}  // namespace drives
