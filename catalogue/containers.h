#pragma once
// Images inside archives, as collections ship them: the members of a .zip, .7z or .tar (and
// their compressed forms) and the one image in a .gz, read into memory through libarchive with
// the path inside kept. Nothing is unpacked onto the disk.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace catalogue {

/// Whether a file of this name is an archive that may hold images (by its extension).
bool IsArchiveName(const std::string& name);
/// Whether a file or member of this name is taken for a diskette image (by its extension).
bool IsImageName(const std::string& name);

/// One image found in an archive: its path inside, and its bytes (valid during the call).
using MemberFn = std::function<void(const std::string& member, std::span<const std::uint8_t>)>;

/// Calls `found` for every member of the archive at `path` that IsImageName() takes, in the
/// archive's order (for a lone .gz: its contents, named as the file without ".gz"). A member
/// larger than kLargestImage is passed over. Throws std::runtime_error, in plain words, when the
/// archive cannot be read.
void ReadArchive(const std::string& path, const MemberFn& found);

/// As ReadArchive(), for an archive already in memory; `name` decides, as a path's would,
/// whether it is a lone compressed file, and is what an error names.
void ReadArchiveBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      const MemberFn& found);

}  // namespace catalogue
