#pragma once
// The DIR listing of a drive's root, as text. Every kind of drive (a Linux folder, a FAT image, a
// block device) goes through this one formatter, so their listings agree to the byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drives/drive.h"

namespace drives {

/// A name field of a directory entry (its 8 name bytes, its 3 extension bytes, or the 11 of a
/// volume label) as DIR shows it: a first name byte 0x05 (the stored form of 0xE5) undone, and
/// every control byte as '_', since a CR, LF or Ctrl-Z in a listing line would split it or end
/// SORT's input, and an ESC would act on the terminal that shows it. Every other byte stays.
std::string ListedField(std::span<const std::uint8_t> field, bool is_name);

/// The name and the extension of an entry's 11 stored bytes as DIR lists them: ListedField() of
/// each, without its trailing blanks, in upper case; a deleted entry's first character is '?'.
/// Whatever keeps the stored bytes lists them through this, so that its listing is DIR's.
std::pair<std::string, std::string> ListedName(std::span<const std::uint8_t, 11> stored,
                                               bool deleted);

/// Whether DIR lists `entry`: hidden, system and volume-label entries never are.
bool IsListed(const DirEntry& entry);

/// Whether the 8.3 name of `entry` matches a DIR pattern such as "*.*", "*.TXT" or "LETTER?".
/// The pattern is compared without regard to case; an empty pattern matches everything.
bool MatchesPattern(const DirEntry& entry, std::string_view pattern);

/// One entry's line without its line end, e.g. "LETTER1  TXT      948   6-14-93   9:12a".
std::string FormatEntryLine(const DirEntry& entry);

/// The summary line without its line end: the count right-aligned in 9, " File(s)", the free
/// bytes right-aligned in 11, " bytes free" (wider numbers are written whole).
std::string FormatSummaryLine(std::uint64_t count, std::uint64_t free_bytes);

/// The number of entries of `root` that DIR lists for `pattern`; 0 means "File not found".
std::size_t CountListed(const RootDirectory& root, std::string_view pattern = "*.*");

/// The whole listing of `root` as drive `drive_letter` ('A'), every line ended by CR LF: an
/// empty line, the volume line, " Directory of  A:\", an empty line, the listed entries in
/// on-disk order and the summary. When CountListed() is 0 the text is the four header lines
/// alone; the caller then writes "File not found" to standard error. `folder` ("GAMES\SUB")
/// names the folder listed when it is not the root: " Directory of  A:\GAMES\SUB".
std::string FormatDirListing(char drive_letter, const RootDirectory& root,
                             std::string_view pattern = "*.*", std::string_view folder = {});

/// The widest line that stands whole beside the program's menu panel: the panel is redrawn after
/// every read, over all but the listing's 45 columns.
inline constexpr std::size_t kReasonWidth = 45;

/// Why a drive could not be read (a DriveError's text), as the lines DIR writes under its
/// message: one line when it fits in kReasonWidth; else the path it names on a line of its own,
/// then the words broken after a blank, or within a word that has none, so that every line fits.
std::vector<std::string> ReasonLines(std::string_view reason);

/// One of ReasonLines() as DIR writes it: filled with blanks to kReasonWidth, so that on the
/// program's screen it covers whatever the row held before, up to the menu panel.
std::string ReasonRow(std::string_view line);

}  // namespace drives
