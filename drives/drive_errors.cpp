/*
 * Sorts an errno into one of two DOS failures and a readable reason, which ThrowFor joins into one
 * DriveError.
 */
#include "drives/drive_errors.h"

#include <cerrno>
#include <cstring>

namespace drives {

DriveFailure FailureFor(int err) {
  // EIO, for instance, is not listed, so a failing sector read becomes a general failure.
  const bool absent = err == ENOENT || err == ENOMEDIUM || err == ENXIO || err == ENODEV ||
                      err == ENOTDIR || err == EACCES || err == EPERM;
  return absent ? DriveFailure::kNotReady : DriveFailure::kGeneralFailure;
}

std::string ReasonFor(int err, bool device) {
  if (err == EACCES || err == EPERM) {
    return device ? "permission denied (add yourself to the group that owns it)"
                  : "permission denied";
  }
  if (err == ENOMEDIUM) return "no diskette in the drive";
  return std::strerror(err);
}

void ThrowFor(int err, bool device, const std::string& prefix) {
  throw DriveError(FailureFor(err), prefix + ReasonFor(err, device));
}

}  // namespace drives
