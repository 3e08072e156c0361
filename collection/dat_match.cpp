#include "collection/dat_match.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "collection/dat_file.h"
#include "collection/hash_columns.h"
#include "collection/hashes.h"
#include "collection/sqlite_db.h"

namespace catalogue {
namespace {

enum class Kind { kCrc32, kMd5, kSha1 };

const char* KindName(Kind kind) {
  return kind == Kind::kSha1 ? "sha1" : kind == Kind::kMd5 ? "md5" : "crc32";
}

/// A row that has some of a rom's hashes, with the rest of its hashes and its size.
struct Found {
  Holder holder;
  std::optional<std::int64_t> size;
  std::optional<std::uint32_t> crc32;
  std::optional<Md5> md5;
  std::optional<Sha1> sha1;
};

// Each source gives: disk, entry, size, crc32, md5, sha1 (a size not known is NULL: a member
// recorded before its own size was kept). The hash column looked up follows its WHERE.
struct Source {
  Via via;
  const char* sql;
  const char* prefix;  ///< of the hash columns
};
constexpr Source kSources[] = {
    {Via::kContainer,
     "SELECT id, 0, CASE WHEN member = '' THEN file_size ELSE member_size END, crc32, md5, "
     "sha1 FROM disk "
     "WHERE ",
     ""},
    {Via::kSectors,
     "SELECT id, 0, total_sectors * bytes_per_sector, sector_crc32, sector_md5, sector_sha1 "
     "FROM disk WHERE ",
     "sector_"},
    {Via::kFile, "SELECT disk, id, size, crc32, md5, sha1 FROM entry WHERE deleted = 0 AND ", ""},
};

void BindHash(Statement& statement, const DatRom& rom, Kind kind) {
  if (kind == Kind::kCrc32) {
    statement.Bind(1, std::int64_t{*rom.crc32});
  } else if (kind == Kind::kMd5) {
    statement.BindBlob(1, *rom.md5);
  } else {
    statement.BindBlob(1, *rom.sha1);
  }
}

/// Every row of every source whose hash of `kind` is the rom's, through that column's index.
std::vector<Found> LookUp(Database& db, const DatRom& rom, Kind kind) {
  std::vector<Found> found;
  for (const Source& source : kSources) {
    Loan query = db.Prepared(std::string(source.sql) + source.prefix + KindName(kind) + " = ?");
    BindHash(*query, rom, kind);
    while (query->Step()) {
      Found& row = found.emplace_back();
      row.holder = {query->Int(0), source.via, query->Int(1)};
      row.size = query->OptionalInt(2);
      if (auto crc = query->OptionalInt(3)) row.crc32 = static_cast<std::uint32_t>(*crc);
      if (!query->IsNull(4)) row.md5 = BlobArray<16>(query->Blob(4));
      if (!query->IsNull(5)) row.sha1 = BlobArray<20>(query->Blob(5));
    }
  }
  return found;
}

/// The first of the rom's hashes (and its size) that `row` has otherwise; empty when all agree.
std::string Disagreement(const DatRom& rom, const Found& row) {
  if (rom.sha1 && row.sha1 && *rom.sha1 != *row.sha1) return "sha1";
  if (rom.md5 && row.md5 && *rom.md5 != *row.md5) return "md5";
  if (rom.crc32 && row.crc32 && *rom.crc32 != *row.crc32) return "crc32";
  if (rom.size && row.size && static_cast<std::int64_t>(*rom.size) != *row.size) return "size";
  return "";
}

bool Before(const Holder& a, const Holder& b) {
  return std::tie(a.disk, a.via, a.entry) < std::tie(b.disk, b.via, b.entry);
}

}  // namespace

const char* ViaName(Via via) {
  return via == Via::kContainer ? "container" : via == Via::kSectors ? "sectors" : "file";
}

RomMatch MatchRom(Database& db, const DatRom& rom) {
  RomMatch match;
  if (rom.nodump || (!rom.sha1 && !rom.md5 && !rom.crc32)) {
    match.state = RomState::kNoDump;
    return match;
  }
  std::vector<Kind> kinds;  // the rom's hashes, strongest first
  if (rom.sha1) kinds.push_back(Kind::kSha1);
  if (rom.md5) kinds.push_back(Kind::kMd5);
  if (rom.crc32) kinds.push_back(Kind::kCrc32);
  for (const Found& row : LookUp(db, rom, kinds.front())) {
    if (Disagreement(rom, row).empty()) match.holders.push_back(row.holder);
  }
  // Each disk once, by id, by its container rather than its sectors when both hold the rom.
  std::sort(match.holders.begin(), match.holders.end(), Before);
  match.holders.erase(
      std::unique(match.holders.begin(), match.holders.end(),
                  [](const Holder& a, const Holder& b) { return a.disk == b.disk; }),
      match.holders.end());
  if (!match.holders.empty()) {
    match.state = RomState::kMatched;
    return match;
  }
  // Nothing has them all: what has some of them is a mismatch, named by the strongest hash
  // found and the first disk that has it.
  for (Kind kind : kinds) {
    std::vector<Found> found = LookUp(db, rom, kind);
    if (found.empty()) continue;
    const Found& row = *std::min_element(
        found.begin(), found.end(),
        [](const Found& a, const Found& b) { return Before(a.holder, b.holder); });
    match.state = RomState::kMismatch;
    match.holders = {row.holder};
    match.why = std::string(KindName(kind)) + " matches, " + Disagreement(rom, row) + " differs";
    return match;
  }
  return match;
}

}  // namespace catalogue
