#pragma once
// Images inside archives, as collections ship them: the members of a .zip, .7z or .tar (and
// their compressed forms) and the one image in a .gz, read into memory through libarchive with
// the path inside kept. Nothing is unpacked onto the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace catalogue {

/// Whether a file of this name is an archive that may hold images (by its extension).
bool IsArchiveName(const std::string& name);
/// Whether a file or member of this name is taken for a diskette image (by its extension, as
/// the table of image kinds has it).
bool IsImageName(const std::string& name);
/// Whether `bytes`, the whole of a file or member, are a diskette image by their contents,
/// whatever its name (the table of image kinds).
bool IsImageContent(std::span<const std::uint8_t> bytes);
/// Whether the file at `path` is a regular file that is a diskette image by its contents (its
/// first bytes and its size); false when it cannot be read.
bool IsImageFile(const std::string& path);

/// One image found in an archive: its path inside, and its bytes (valid during the call). The
/// path of an image inside an archive inside the archive is the chain of members
/// ("disks/set1.zip//DISK1.IMG").
using MemberFn = std::function<void(const std::string& member, std::span<const std::uint8_t>)>;
/// A member passed over (no image, too large, an archive too deep or that cannot be read), with
/// why, in plain words.
using PassedFn = std::function<void(const std::string& member, const std::string& why)>;

/// An image in an archive that is not read, and why (larger than any diskette image).
using RefusedFn = std::function<void(const std::string& member, const std::string& why)>;

/// The most files an archive may hold, archives inside it included: more than any diskette set
/// ever shipped as, so that an archive of a great many tiny members is refused as one rather
/// than read member by member.
inline constexpr std::size_t kMostMembers = 10000;

/// An archive refused as a whole, whatever it gave before: it holds more than kMostMembers
/// files.
class TooManyMembers : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Why a file of this kind (st_mode) is not read as an image file, or nothing for a regular
/// file: a FIFO or a device named as an image would wait for ever, or read for ever.
std::optional<std::string> NotAFile(unsigned mode);

/// How deep archives within archives are read: the file and three inside one another (a .7z
/// holding a .tar holding a .zip of images).
inline constexpr int kArchiveDepth = 4;

/// Calls `found` for every member of the archive at `path` that IsImageName() takes, in the
/// archive's order (for a lone .gz: its contents, named as the file without ".gz"), and for those
/// of the archives inside it down to kArchiveDepth. Every other regular member goes to `passed`.
/// An image larger than kLargestImage goes to `refused` (to `passed` when there is none). Throws
/// std::runtime_error, in plain words, when the archive cannot be read or is no file (it is
/// opened without waiting), TooManyMembers past kMostMembers files.
void ReadArchive(const std::string& path, const MemberFn& found, const PassedFn& passed = {},
                 const RefusedFn& refused = {});

/// As ReadArchive(), for an archive already in memory; `name` decides, as a path's would,
/// whether it is a lone compressed file, and is what an error names.
void ReadArchiveBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      const MemberFn& found, const PassedFn& passed = {},
                      const RefusedFn& refused = {});

}  // namespace catalogue
