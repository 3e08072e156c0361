#pragma once
// Reading a root directory in a child process of its own, for readers that are not ours to trust
// (libdsk's parsers of the imaging tools' formats): whatever such a reader does with a hostile
// image (crash, endless loop, a flood of messages, memory without end), the interpreter itself
// goes on and reports the drive as unreadable.

#include <chrono>
#include <functional>
#include <string>

#include "drives/drive.h"

namespace drives {

/// Runs `read` in a forked child and gives back the root it read, or throws the DriveError it
/// threw. The child's standard input, output and error are /dev/null, it writes no core file, has
/// a bounded address space and ends with the interpreter. When it takes longer than `limit`, it is
/// killed; when it dies or ends without a result, or cannot be started, the read is a general
/// failure whose message names `reader` ("libdsk crashed reading it (Segmentation fault)").
RootDirectory ReadRootContained(const std::function<RootDirectory()>& read,
                                std::chrono::milliseconds limit, const std::string& reader);

/// The bytes that carry a read's outcome from the child; the decoder accepts only what the
/// encoder makes, and anything shorter, longer or out of bounds is no outcome at all.
std::string EncodeRoot(const RootDirectory& root);
std::string EncodeFailure(const DriveError& error);
/// The root that `bytes` carry, or throws the DriveError they carry; false when they carry
/// nothing whole.
bool DecodeOutcome(const std::string& bytes, RootDirectory& root);

}  // namespace drives
