#pragma once
// The catalogue's schema and how an older catalogue is brought up to it. The version is kept in
// PRAGMA user_version; a catalogue is told from other SQLite files by its application id. Each
// version adds one step to the list in schema.cpp, run in the transaction that sets the version,
// so a catalogue is always at one version or the next, never between.

#include <cstdint>
#include <span>

namespace catalogue {

class Database;

/// PRAGMA application_id of every catalogue ("QVCT").
inline constexpr std::int64_t kApplicationId = 0x51564354;

/// One step: the statements that take a catalogue from `version` - 1 to `version`.
struct Migration {
  int version;
  const char* sql;
};

/// Every step, in order; the last one's version is the current schema's.
std::span<const Migration> Migrations();

/// The schema version this program writes.
int CurrentSchemaVersion();

/// Runs the steps after `from` on `db`, each in a transaction of its own; a step that another
/// process took meanwhile is passed over.
void Migrate(Database& db, int from);

}  // namespace catalogue
