#pragma once
// The views through which a person reads the catalogue in any SQLite browser: `disks`, `files`
// and `labels`, in plain columns (a file's path on its disk, its long name, ISO 8601 dates,
// hashes in lower-case hex, the image and member, where the disk is kept and its tags). The
// tables underneath are laid out for the program's speed; these are what the manual teaches.

namespace catalogue {

/// The statements that make the views afresh (those there are dropped first), for the schema
/// step that adds them and each that changes what they read.
const char* ViewsSql();

}  // namespace catalogue
