// How what Linux says about a file, or about an interpreter it could not start, becomes an error
// number: the one place that knows the errnos of files.

#include <cerrno>

#include "codes/error_numbers.h"
#include "services/platform/file_io.h"
#include "services/platform/process.h"

namespace quorvent {

int FileErrorNumber(FileStep step, int error, bool folder_missing) {
  switch (error) {
    // A lease, lock or exclusive use held by another program; a write-protected medium.
    case EWOULDBLOCK:  // also EAGAIN
    case ETXTBSY:
    case EBUSY:
    case EDEADLK:
    case ENOLCK:
    case EROFS:
      return kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ENOMEDIUM:
      return kDiskNotReady;
    case EMEDIUMTYPE:
      return kDiskMediaError;
    case EIO:
    case EREMOTEIO:
    case ETIMEDOUT:
    case ESTALE:
    case ENOLINK:
    case ECOMM:
    case EUCLEAN:
    case EBADMSG:
      return kDeviceIoError;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return kOutOfMemory;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kPathFileAccessError;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case ENOENT:
      return folder_missing ? kPathNotFound : kFileNotFound;
    default:
      // At the open, above all a name that names no file; later, a refusal without a device
      // failure.
      return step == FileStep::kOpen ? kFileNotFound : kPathFileAccessError;
  }
}

int StartErrorNumber(int error) {
  return error == ENOMEM || error == EAGAIN || error == EMFILE || error == ENFILE
             ? kOutOfMemory
             : kIllegalFunctionCall;
}

}  // namespace quorvent
