#pragma once
// Which catalogued disks and files hold a DAT's rom. A rom is held by a disk whose container
// (the image file's bytes) or whose sectors (the decoded diskette, the bytes of a raw image) have
// its hashes, or by a file on a disk that has them, so that an IMD, TD0 or zipped copy matches a
// DAT that lists the raw image. It is looked up by its strongest hash (SHA-1, else MD5, else
// CRC32) through the catalogue's indexes, never by reading every disk, and every weaker hash and
// the size it gives must agree: a rom whose weaker hash matches but whose stronger one differs
// is a mismatch, never a match.

#include <cstdint>
#include <string>
#include <vector>

#include "collection/dat_file.h"
#include "collection/sqlite_db.h"

namespace catalogue {

/// How a disk holds a rom.
enum class Via { kContainer, kSectors, kFile };

/// "container", "sectors" or "file".
const char* ViaName(Via via);

/// One disk (or file on it) that has a rom's hashes.
struct Holder {
  std::int64_t disk = 0;
  Via via = Via::kContainer;
  std::int64_t entry = 0;  ///< the file's entry, for Via::kFile
};

enum class RomState { kMatched, kMismatch, kMissing, kNoDump };

struct RomMatch {
  RomState state = RomState::kMissing;
  /// kMatched: every holder; kMismatch: the first that has some of its hashes.
  std::vector<Holder> holders;
  /// kMismatch: which hash matched and which did not ("crc32 matches, sha1 differs").
  std::string why;
};

/// What the catalogue `db` holds of `rom`.
RomMatch MatchRom(Database& db, const DatRom& rom);

}  // namespace catalogue
