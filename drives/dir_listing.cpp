/*
 * Turns directory entries into DIR's text through fixed-width fields: names and patterns are both
 * padded to 8 and 3 characters, so matching compares them position by position and printing gets
 * its columns for free. A listing writes its header, then passes each root entry through the
 * attribute test, the pattern test and the line formatter, and adds the summary only if something
 * was listed. Stored 11-byte names take a separate path that cleans control bytes before trimming.
 * Failure reasons are wrapped and padded by two further functions that work on text alone.
 */
#include "drives/dir_listing.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "drives/drive.h"

namespace drives {
namespace {

/// A name or extension as its fixed-width field: upper case, blank padded, cut to `width`.
std::string PaddedField(std::string_view text, std::size_t width) {
  std::string field(width, ' ');
  for (std::size_t i = 0; i < width && i < text.size(); ++i) {
    char c = text[i];
    // Only ASCII letters change, whatever the locale; code page bytes from 0x80 up pass through.
    field[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return field;
}

/// One part of a pattern ("LETTER*", "TX?") as its fixed-width field of literal bytes and '?'s:
/// a '*' stands for '?' up to the end of the field, as DOS expands it.
std::string PatternField(std::string_view part, std::size_t width) {
  std::string field = PaddedField(part, width);
  std::size_t star = field.find('*');
  if (star != std::string::npos) field.replace(star, width - star, width - star, '?');
  return field;
}

// Both strings must be padded to the same width, since `pattern` is indexed by the length of
// `field`. A '?' also matches a padding blank, so "LETTER?" finds LETTER.
bool FieldMatches(const std::string& pattern, const std::string& field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != field[i]) return false;
  }
  return true;
}

/// `field` without its trailing blanks, in upper case.
std::string Trimmed(std::string field) {
  // For a field of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole field
  // is erased.
  field.erase(field.find_last_not_of(' ') + 1);
  for (char& c : field) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return field;
}

}  // namespace

std::string ListedField(std::span<const std::uint8_t> field, bool is_name) {
  std::string text(field.begin(), field.end());
  if (is_name && !text.empty() && text[0] == '\x05') text[0] = '\xE5';
  for (char& c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would turn
    // into '_'.
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return text;
}

std::pair<std::string, std::string> ListedName(std::span<const std::uint8_t, 11> stored,
                                               bool deleted) {
  std::string name = ListedField(stored.subspan(0, 8), true);
  if (deleted) name[0] = '?';
  return {Trimmed(std::move(name)), Trimmed(ListedField(stored.subspan(8, 3), false))};
}

bool IsListed(const DirEntry& entry) {
  return (entry.attributes & (kHidden | kSystem | kVolumeLabel)) == 0;
}

bool MatchesPattern(const DirEntry& entry, std::string_view pattern) {
  if (pattern.empty()) return true;
  // As DOS DIR does, a pattern without a dot means any extension: "LETTER" finds LETTER.TXT.
  std::size_t dot = pattern.find('.');
  std::string name_pattern = PatternField(pattern.substr(0, dot), 8);
  // A pattern that ends in a dot differs from one without: "LETTER." gives three blanks here and
  // matches only an entry with no extension.
  std::string ext_pattern = dot == std::string_view::npos
                                ? std::string(3, '?')
                                : PatternField(pattern.substr(dot + 1), 3);
  return FieldMatches(name_pattern, PaddedField(entry.name, 8)) &&
         FieldMatches(ext_pattern, PaddedField(entry.extension, 3));
}

std::string FormatEntryLine(const DirEntry& entry) {
  std::string line = PaddedField(entry.name, 8) + ' ' + PaddedField(entry.extension, 3);
  char buffer[32];
  if (entry.attributes & kDirectory) {
    line += " <DIR>   ";
  } else {
    std::snprintf(buffer, sizeof buffer, "%9u", static_cast<unsigned>(entry.size));
    line += buffer;
  }
  if (entry.dos_date == 0) return line;
  // The date packs years since 1980, month and day in 7, 4 and 5 bits: 6862 gives 13, 6 and 14,
  // printed as " 6-14-93".
  unsigned year = 1980 + (entry.dos_date >> 9);
  unsigned month = (entry.dos_date >> 5) & 0x0F;
  unsigned day = entry.dos_date & 0x1F;
  std::snprintf(buffer, sizeof buffer, "  %2u-%02u-%02u", month, day, year % 100);
  line += buffer;
  // Zero counts as no time, so an entry stamped exactly midnight shows its date alone.
  if (entry.dos_time == 0) return line;
  unsigned hour = entry.dos_time >> 11;
  unsigned minute = (entry.dos_time >> 5) & 0x3F;
  // Hours 0 and 12 both print as 12, told apart by the 'a' or 'p'.
  unsigned hour12 = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(buffer, sizeof buffer, "  %2u:%02u%c", hour12, minute, hour < 12 ? 'a' : 'p');
  line += buffer;
  return line;
}

std::string FormatSummaryLine(std::uint64_t count, std::uint64_t free_bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%9llu File(s)%11llu bytes free",
                static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(free_bytes));
  return buffer;
}

std::size_t CountListed(const RootDirectory& root, std::string_view pattern) {
  std::size_t count = 0;
  for (const DirEntry& entry : root.entries) {
    // These two tests must stay the same as in FormatDirListing(), or a count of 0 would no longer
    // mean a listing of headers alone.
    if (IsListed(entry) && MatchesPattern(entry, pattern)) ++count;
  }
  return count;
}

std::string FormatDirListing(char drive_letter, const RootDirectory& root,
                             std::string_view pattern, std::string_view folder) {
  const std::string kEnd = "\r\n";
  std::string text = kEnd;
  text += std::string(" Volume in drive ") + drive_letter;
  text += root.label ? " is " + *root.label : std::string(" has no label");
  text += kEnd;
  text += std::string(" Directory of  ") + drive_letter + ":\\" + std::string(folder) + kEnd;
  text += kEnd;
  std::size_t count = 0;
  for (const DirEntry& entry : root.entries) {
    if (!IsListed(entry) || !MatchesPattern(entry, pattern)) continue;
    text += FormatEntryLine(entry) + kEnd;
    ++count;
  }
  if (count > 0) text += FormatSummaryLine(count, root.free_bytes) + kEnd;
  return text;
}

std::vector<std::string> ReasonLines(std::string_view reason) {
  std::vector<std::string> lines;
  // The path or setting the reason names stands on a line of its own first, the words after it
  // on the next.
  std::size_t named = reason.find(": ");  // in what is left of `reason`; npos once written
  while (reason.size() > kReasonWidth) {
    // A cut at `named` + 1 keeps the colon on the first line. Otherwise the search starts at
    // kReasonWidth itself, one past the last column, because a blank there still leaves a full
    // line of 45.
    std::size_t blank = named < kReasonWidth ? named + 1 : reason.rfind(' ', kReasonWidth);
    // A blank at position 0 would give an empty line, so the text is cut at full width instead.
    std::size_t take = blank == std::string_view::npos || blank == 0 ? kReasonWidth : blank;
    lines.emplace_back(reason.substr(0, take));
    reason.remove_prefix(take);
    // `named` moves with the shortened text, and once its colon has been written it becomes npos,
    // so later lines break at blanks only.
    named =
        named != std::string_view::npos && named >= take ? named - take : std::string_view::npos;
    if (!reason.empty() && reason[0] == ' ') {
      reason.remove_prefix(1);
      if (named != std::string_view::npos) --named;
    }
  }
  lines.emplace_back(reason);
  return lines;
}

std::string ReasonRow(std::string_view line) {
  std::string row(line);
  if (row.size() < kReasonWidth) row.append(kReasonWidth - row.size(), ' ');
  return row;
}

}  // namespace drives
