#pragma once
// A disk record as bytes, for the scan's workers to hand what they read to the one process that
// writes the catalogue. Decoding checks every length against what is there, so a message cut
// short (a worker killed while it wrote) is refused, never read past its end.

#include <string>
#include <string_view>

#include "collection/disk_record.h"

namespace catalogue {

/// Appends `disk` to `out`.
void EncodeDisk(const DiskRecord& disk, std::string& out);

/// Reads a disk that EncodeDisk() wrote at the start of `bytes` and moves `bytes` past it; false,
/// with `bytes` as it was, when they hold no whole disk.
bool DecodeDisk(std::string_view& bytes, DiskRecord& disk);

}  // namespace catalogue
