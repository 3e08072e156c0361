#pragma once
// Where a physical diskette is kept ("box 3, slot 12") and the tags its collector gives it
// ("games", "bad sector"): what `note` sets, `find` and `labels` choose disks by, and `show` and
// the exports carry. Kept beside the disk's record, so that a rescan of its image keeps them; a
// disk forgotten takes its tags with it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace catalogue {

class Database;

/// A disk's place and tags.
struct Shelf {
  std::optional<std::string> location;  ///< nothing when none was noted
  std::vector<std::string> tags;        ///< in the order of their names, without regard to case
};

/// Why `tag` cannot be a tag (empty, a control character, a comma, which separates tags in
/// lists), or nothing when it can.
std::optional<std::string> WhyTagRefused(const std::string& tag);
/// Why `location` cannot be noted (a control character), or nothing when it can.
std::optional<std::string> WhyLocationRefused(const std::string& location);

/// What is noted of disk `id`.
Shelf ShelfOf(Database& db, std::int64_t id);
/// Notes where disk `id` is kept; an empty text forgets it.
void SetLocation(Database& db, std::int64_t id, const std::string& location);
/// Gives disk `id` the tag (a tag it has already, in any case, is kept as it was).
void AddTag(Database& db, std::int64_t id, const std::string& tag);
/// Takes the tag from disk `id` (without regard to case); false when it did not have it.
bool RemoveTag(Database& db, std::int64_t id, const std::string& tag);
/// Forgets what is noted of disk `id` beside its record (the store forgets the record).
void ForgetShelf(Database& db, std::int64_t id);

/// The disks that carry `tag` (without regard to case).
std::set<std::int64_t> DisksTagged(Database& db, const std::string& tag);
/// The disks kept at a place whose text holds `location` (without regard to case).
std::set<std::int64_t> DisksAt(Database& db, const std::string& location);

/// The tags as one text: "drivers, games".
std::string TagList(const std::vector<std::string>& tags);

/// The SQL condition on a disk's id column `id_column` that keeps the disks tagged ?N (`tag`)
/// or kept at a place that holds ?M (`location`, without regard to case).
std::string TaggedCondition(const std::string& id_column, int tag_parameter);
std::string LocationCondition(const std::string& id_column, int location_parameter);

}  // namespace catalogue
