/*
 * Keeps a disk's location in its row of the disk table and its tags as rows of disk_tag, and finds
 * disks by either. The two functions that say why a text is refused are not called by SetLocation
 * or AddTag, so a caller has to ask them first. The condition builders return SQL text with a
 * numbered parameter, which the lookups here use as ?1 and a larger query can embed under another
 * number.
 */
#include "collection/shelf.h"

#include <sqlite3.h>

#include "collection/sqlite_db.h"

namespace catalogue {
namespace {

// The cast matters where char is signed: a UTF-8 byte from 0x80 up would be negative there and
// count as below 0x20.
bool HasControl(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> WhyTagRefused(const std::string& tag) {
  if (tag.empty()) return "a tag is not empty";
  if (HasControl(tag)) return "a tag holds no control character";
  if (tag.find(',') != std::string::npos) return "a tag holds no comma";
  return std::nullopt;
}

// An empty location passes, since SetLocation takes it as the way to clear one.
std::optional<std::string> WhyLocationRefused(const std::string& location) {
  if (HasControl(location)) return "a location holds no control character";
  return std::nullopt;
}

// An id without a row gives the same empty Shelf as a disk with nothing noted.
Shelf ShelfOf(Database& db, std::int64_t id) {
  Shelf shelf;
  Loan location = db.Prepared("SELECT location FROM disk WHERE id = ?");
  location->Bind(1, id);
  if (location->Step()) shelf.location = location->OptionalText(0);
  Loan tags = db.Prepared("SELECT tag FROM disk_tag WHERE disk = ? ORDER BY tag");
  tags->Bind(1, id);
  while (tags->Step()) shelf.tags.push_back(tags->Text(0));
  return shelf;
}

void SetLocation(Database& db, std::int64_t id, const std::string& location) {
  // nullif stores NULL for an empty text, so ShelfOf gives back nothing and not an empty string.
  Loan set = db.Prepared("UPDATE disk SET location = nullif(?, '') WHERE id = ?");
  set->Bind(1, location).Bind(2, id).Step();
}

void AddTag(Database& db, std::int64_t id, const std::string& tag) {
  Loan add = db.Prepared("INSERT OR IGNORE INTO disk_tag(disk, tag) VALUES (?, ?)");
  add->Bind(1, id).Bind(2, tag).Step();
}

bool RemoveTag(Database& db, std::int64_t id, const std::string& tag) {
  Loan remove = db.Prepared("DELETE FROM disk_tag WHERE disk = ? AND tag = ?");
  remove->Bind(1, id).Bind(2, tag).Step();
  // The count belongs to the connection's latest write, so it is read before any other statement
  // runs.
  return sqlite3_changes(db.handle()) > 0;
}

// The location stays, as it is a column of the disk's own row.
void ForgetShelf(Database& db, std::int64_t id) {
  Loan forget = db.Prepared("DELETE FROM disk_tag WHERE disk = ?");
  forget->Bind(1, id).Step();
}

namespace {

// `sql` must take its one value as ?1 and give the id as its first column.
std::set<std::int64_t> DiskIds(Database& db, const std::string& sql, const std::string& value) {
  Loan query = db.Prepared(sql);
  query->Bind(1, value);
  std::set<std::int64_t> ids;
  while (query->Step()) ids.insert(query->Int(0));
  return ids;
}

}  // namespace

std::set<std::int64_t> DisksTagged(Database& db, const std::string& tag) {
  return DiskIds(db, "SELECT id FROM disk WHERE " + TaggedCondition("id", 1), tag);
}

std::set<std::int64_t> DisksAt(Database& db, const std::string& location) {
  return DiskIds(db, "SELECT id FROM disk WHERE " + LocationCondition("id", 1), location);
}

std::string TagList(const std::vector<std::string>& tags) {
  std::string list;
  for (const std::string& tag : tags) list += (list.empty() ? "" : ", ") + tag;
  return list;
}

// For "id" and 1 this gives "id IN (SELECT disk FROM disk_tag WHERE tag = ?1)". The column name
// goes in as it is, so it must come from code; the tag itself is bound.
std::string TaggedCondition(const std::string& id_column, int tag_parameter) {
  return id_column + " IN (SELECT disk FROM disk_tag WHERE tag = ?" +
         std::to_string(tag_parameter) + ")";
}

// A disk without a location is left out: instr of NULL is NULL, which is not above 0.
std::string LocationCondition(const std::string& id_column, int location_parameter) {
  return id_column + " IN (SELECT id FROM disk WHERE instr(lower(location), lower(?" +
         std::to_string(location_parameter) + ")) > 0)";
}

}  // namespace catalogue
