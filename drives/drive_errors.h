#pragma once
// The one mapping of a system error met while reading a drive to what DOS reports: a drive that
// is not there (missing, no diskette, no permission) is not ready, anything else is a general
// failure; and the reason in the words a user acts on.

#include <string>

#include "drives/drive.h"

namespace drives {

/// How `err` shows: kNotReady when there is no diskette to read rather than a diskette that
/// cannot be read. A diskette the user may not read is, to DOS, one that is not there.
DriveFailure FailureFor(int err);

/// The reason for `err`; for a `device` (a block or floppy device) a refused permission says
/// how to get it.
std::string ReasonFor(int err, bool device);

/// Throws the DriveError of `err`, its reason after `prefix`.
[[noreturn]] void ThrowFor(int err, bool device, const std::string& prefix = "");

}  // namespace drives
