#pragma once
// The names the catalogue shows and searches: a directory entry's 11 stored bytes (code page 437,
// name and extension padded with blanks) as "NAME.EXT" in UTF-8, and the folded form that find
// compares, so that a name typed in lower case or with an accented letter finds its entry.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection/disk_record.h"

namespace catalogue {

/// "NAME.EXT" (no dot without an extension) in UTF-8, as stored: the blanks that pad the name
/// and the extension dropped. A deleted entry has lost its first character: it shows as '?'.
std::string DisplayName(const std::array<std::uint8_t, 11>& name, bool deleted);

/// `utf8` with its letters in upper case (ASCII and the Latin-1 letters that code page 437
/// holds), the form in which names are kept for searching and patterns are compared.
std::string FoldCase(std::string_view utf8);

/// The searchable key of an entry: FoldCase(DisplayName(...)).
std::string SearchKey(const std::array<std::uint8_t, 11>& name, bool deleted);

/// "\DIR\NAME.EXT" of each of `disk`'s entries, in the order of disk.files; with
/// `long_names`, each part is the entry's long name where it has one ("\Reports\Q1 sales.doc").
std::vector<std::string> EntryPaths(const DiskRecord& disk, bool long_names = false);

/// Whether `file` is a file that an export lists: directories, the volume label and long-name
/// parts are not.
bool IsPlainFile(const FileRecord& file);

/// `value` with its thousands set apart by commas, as the catalogue shows sizes: "1,457,664".
std::string Grouped(std::uint64_t value);

/// `bytes` (code page 437) in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace catalogue
