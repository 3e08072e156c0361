#pragma once
// Indexes built after a scan that adds much rather than row by row during it. An entry's name
// and hashes are random keys: each one added dirties a page of every such index at a place of
// its own, and every page a commit dirties is written to the log and copied into the file again,
// so that a catalogue of a million files, a disk a commit, writes some fifty times its size. Built
// at the end, in key order, each index is written once.
//
// What is put off is kept in the catalogue itself, so that it is never lost: `deferred_index`
// holds the definition of each index dropped, `text_pending` each disk whose entries the text
// index does not hold yet. Until they are built, a search reads those disks' entries and goes
// without the indexes (slower, never wrong), and the next writer to open the catalogue builds
// what a scan that was killed left unbuilt.

#include <cstdint>
#include <string>
#include <string_view>

#include "collection/sqlite_db.h"

namespace catalogue {

/// Drops the indexes of the entries' names and hashes in one transaction, keeping their
/// definitions for BuildDeferredIndexes().
void DeferIndexes(Database& db);

/// Builds whatever a scan put off, each index in a transaction of its own: for a writer opening
/// the catalogue (nothing to do in the usual case, which costs one small query).
void BuildDeferredIndexes(Database& db);

/// After the entries of `disk` are written: adds them to the text index, or, when `deferred`,
/// notes the disk for it.
void IndexDiskText(Database& db, std::int64_t disk, bool deferred);

/// "INDEXED BY `name` " when the index is there; else nothing, and the query goes without it.
std::string IndexedBy(Database& db, std::string_view name);

/// Whether some disks' entries are not in the text index yet (they are in `text_pending`).
bool TextPending(Database& db);

}  // namespace catalogue
