#pragma once
// Reading a disk in a child process of its own, for readers that are not ours to trust (libdsk's
// parsers of the imaging tools' formats): whatever such a reader does with a hostile image
// (crash, endless loop, a flood of messages or bytes, memory without end), the program itself
// goes on and reports the drive as unreadable.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "drives/drive.h"

namespace drives {

/// Runs `read` in a forked child and gives back the bytes it returned (at most `most_bytes` of
/// them), or throws the DriveError it threw. The child's standard input, output and error are
/// /dev/null and it keeps no other descriptor but `keep`; its signals are in their ordinary
/// state; it writes no core file, has a bounded address space, processor time and file size, and
/// ends with the program.
/// When it takes longer than `limit` or sends more, it is killed; when it dies or ends without a
/// result, or cannot be started, the read is a general failure whose message names `reader`
/// ("damaged disk image (libdsk failed reading it: Segmentation fault)").
std::string ReadContained(const std::function<std::string()>& read, std::chrono::milliseconds limit,
                          const std::string& reader, std::size_t most_bytes,
                          const std::vector<int>& keep = {});

/// The bytes that carry a read's outcome from the child; the decoder accepts only what the
/// encoder makes, and anything shorter, longer or out of bounds is no outcome at all.
std::string EncodeResult(const std::string& result);
std::string EncodeFailure(const DriveError& error);
/// The result that `bytes` carry, or throws the DriveError they carry; false when they carry
/// nothing whole.
bool DecodeOutcome(const std::string& bytes, std::string& result);

}  // namespace drives
