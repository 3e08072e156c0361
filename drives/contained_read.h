#pragma once
// Reading a disk in a child process of its own, for readers that are not ours to trust (libdsk's
// parsers of the imaging tools' formats): whatever such a reader does with a hostile image
// (crash, endless loop, a flood of messages or bytes, memory without end), the program itself
// goes on and reports the drive as unreadable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drives/drive.h"

namespace drives {

/// The bytes a contained reader gives back.
using ContainedBytes = std::vector<std::uint8_t>;

/// Runs `read` in a forked child and gives back the bytes it returned (at most `most_bytes` of
/// them), or throws the DriveError it threw. The child's standard input, output and error are
/// /dev/null and it keeps no other descriptor but `keep`; its signals are in their ordinary
/// state; it writes no core file, has a bounded address space, processor time and file size, and
/// ends with the program.
/// When it takes longer than `limit` or sends more, it is killed; when it dies or ends without a
/// result, or cannot be started, the read is a general failure whose message names `reader`
/// ("damaged disk image (libdsk failed reading it: Segmentation fault)").
/// The bytes come back in the one buffer they were received in, without a copy.
ContainedBytes ReadContained(const std::function<ContainedBytes()>& read,
                             std::chrono::milliseconds limit, const std::string& reader,
                             std::size_t most_bytes, const std::vector<int>& keep = {});

/// The bytes that carry a read's outcome from the child; the decoder accepts only what the
/// encoder makes, and anything shorter, longer or out of bounds is no outcome at all.
std::string EncodeResult(std::string_view result);
std::string EncodeFailure(const DriveError& error);
/// Where the result that `bytes` carry starts (it runs to their end), or throws the DriveError
/// they carry; false when they carry nothing whole.
bool FindResult(std::string_view bytes, std::size_t& start);

}  // namespace drives
