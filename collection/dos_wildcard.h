#pragma once
// DOS wildcards on the catalogue's folded names (names.h): "FOO*.E?E", where '*' takes the rest
// of the name or of the extension and '?' one character, or none at the end; a pattern without
// a dot matches every extension. Find tests them in SQL, through dos_wildcard(), so that a scan
// of the name index reads the row of a matching name only, and narrows them through what they
// ask of every name they match.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// A DOS wildcard decoded once and matched against many names.
class DosWildcard {
 public:
  explicit DosWildcard(std::string_view folded);
  DosWildcard(const DosWildcard&) = delete;
  DosWildcard& operator=(const DosWildcard&) = delete;

  /// The pattern as given.
  const std::string& text() const { return text_; }
  /// Whether the folded name `key` ("NAME.EXT") matches it.
  bool Matches(std::string_view key) const;

 private:
  bool Matches(std::u32string_view name) const;

  std::string text_;
  std::u32string pattern_;
  std::u32string_view base_, extension_;  // into pattern_
};

/// What a DOS wildcard asks of every name it matches, for an index to narrow to: the start of
/// the name, and runs of characters that the name holds somewhere. A '*' takes the rest of its
/// part of the name, so what follows it there asks nothing; a '?' takes one character (none
/// only at the end), so the runs either side of it are in the name; the dot is in the name
/// only when the pattern's extension begins with a character of its own.
struct WildcardNarrowing {
  std::string prefix;
  std::vector<std::string> runs;
};

/// What the folded DOS wildcard `pattern` asks of every name it matches.
WildcardNarrowing Narrowing(const std::string& pattern);

/// Gives the connection dos_wildcard(PATTERN, KEY): whether the folded name KEY matches the
/// folded DOS wildcard PATTERN. Once: defining it again would make SQLite prepare every kept
/// statement anew, and fails while another statement is running. Throws StoreError.
void AddDosWildcardFunction(sqlite3* db);

}  // namespace catalogue
