#pragma once
// The catalogue file as the store opens it and leaves it. Nothing here opens the file but
// SQLite: POSIX record locks belong to the process, so closing any other descriptor of the file
// would drop the locks of every connection the process holds, and let another program take the
// file (and remove the log) while a scan still writes into it.

#include <string>

#include "collection/sqlite_db.h"

namespace catalogue {

/// Whether a command only reads the catalogue or also writes it.
enum class Access { kRead, kWrite };

/// Whether the catalogue file at `path` is there and may only be read (marked read-only, on a
/// read-only file system, or in a folder this process may not write).
bool IsReadOnlyCatalogue(const std::string& path);

/// Opens the catalogue at `path`, ready to be used: for kWrite it is made when missing (with its
/// folder when `make_folder`), and an older one is brought up to date; for kRead it must exist.
/// Throws StoreError, with the path and what to do, for a file that is not a catalogue, a
/// catalogue of a newer schema, a read-only one opened for writing, or an older one that cannot
/// be brought up to date; such a file is not changed. A read-only file with no log beside it is
/// read as it is (SQLite's immutable mode), making no file beside it.
Database OpenCatalogue(const std::string& path, Access access, bool make_folder);

/// What a connection does at its end: a writer copies the log into the file and empties it
/// while readers go on; neither a writer nor a reader then takes the file for itself, which
/// would refuse, for that moment, any program that opens it without waiting.
void LeaveCatalogue(Database& db);

}  // namespace catalogue
