// Stands in for the FAT image reader until it is linked in; the real definition overrides it.
#include "command/drive.h"

namespace command {

__attribute__((weak)) std::unique_ptr<Drive> MakeFatImageDrive(const std::string& path) {
  throw DriveError(DriveFailure::kGeneralFailure, "FAT images cannot be read yet: " + path);
}

}  // namespace command
