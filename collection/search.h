#pragma once
// Finding entries by name: a DOS wildcard ("FOO*.E?E") on the 8.3 names and the long names,
// else a substring of either name without regard to case. Both fold the pattern as the names are
// kept (names.h); an index narrows the candidates (a wildcard's start through the name index; a
// substring, or the runs of a wildcard without a start, through the trigram table, two characters
// as the trigrams they make with each character beside them) and every candidate is then matched
// exactly, before its row is read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

class Store;

/// One entry found.
struct Hit {
  std::int64_t entry = 0;
  std::int64_t disk = 0;
  std::string label;  ///< the disk's label in UTF-8, empty when none
  std::string image;
  std::string member;
  std::string path;       ///< on the disk, e.g. "\GAMES\FOO.EXE" (UTF-8)
  std::string long_name;  ///< its long name (UTF-8), empty when it has none
  std::uint32_t size = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint8_t attributes = 0;
  bool deleted = false;
};

struct SearchRequest {
  std::optional<std::string> pattern = {};  ///< nothing: every entry of the disks chosen otherwise
  std::optional<std::int64_t> disk = {};
  std::optional<std::string> hash = {};      ///< CRC32, MD5 or SHA-1 in hex, told apart by length
  std::optional<std::string> location = {};  ///< only disks kept at a place that holds this text
  std::optional<std::string> tag = {};       ///< only disks that carry this tag
};

/// Whether `pattern` holds DOS wildcards.
bool IsWildcard(const std::string& pattern);
/// Whether the folded name `key` ("NAME.EXT") matches the folded DOS wildcard `pattern`: '*'
/// takes the rest of the name or of the extension, '?' one character or none at the end; a
/// pattern without a dot matches every extension.
bool MatchesDosWildcard(const std::string& key, const std::string& pattern);

/// The entries that `request` finds, by disk and then in on-disk order. Throws StoreError for
/// a hash that is no CRC32, MD5 or SHA-1.
std::vector<Hit> Search(Store& store, const SearchRequest& request);
/// The same entries, each handed to `each` as it is read: memory does not grow with the hits.
void SearchEach(Store& store, const SearchRequest& request,
                const std::function<void(const Hit&)>& each);

/// "\DIR\NAME.EXT" of entry `id`, from its chain of parents.
std::string EntryPath(Store& store, std::int64_t id);

/// "1993-06-14 09:12:00" of a FAT date and time; empty for a date of 0.
std::string IsoStamp(std::uint16_t dos_date, std::uint16_t dos_time);

}  // namespace catalogue
