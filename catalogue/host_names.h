#pragma once
// The name a file of a diskette takes on the host when it is copied out. Names on a disk are
// outside text: a damaged or hand-made disk may hold a '/' or a control byte in its 8.3 name,
// and a long name may be anything UTF-16 holds, "." and ".." included. A host name never holds
// a '/', a '\', a control byte or DEL, and is never ".", ".." or empty, so that it names one
// file in the folder it is written to and nothing above it.

#include <string>
#include <string_view>

#include "drives/volume.h"

namespace catalogue {

/// `name` (UTF-8) made safe for the host: each '/', '\', control byte and DEL becomes '_', and
/// a name that is empty or only dots becomes as many '_' (one at least).
std::string SafeHostName(std::string_view name);

/// The host name of `entry`: its long name when it has one that fits a host name (255 bytes),
/// else its 8.3 name ("README.TXT", code page 437 in UTF-8; in lower case where its case flags
/// say so, as later systems show it), made safe.
std::string HostName(const drives::VolumeEntry& entry);

}  // namespace catalogue
