/*
 * Finds catalogue entries by name, disk or hash, and formats their paths and dates. A search
 * builds one SQL statement whose conditions use the indexes to cut down the candidates, then tests
 * each row's name again in C++ because the SQL conditions are looser than DOS matching. Patterns
 * are folded once at the start, and the helpers expect folded text. Paths are rebuilt by climbing
 * from an entry through its parents.
 */
#include "catalogue/search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <span>
#include <string_view>
#include <utility>

#include "catalogue/names.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"

namespace catalogue {
namespace {

/// The code points of `utf8`, so that '?' takes one character, not one byte.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte. For C3 A9 the length is 2, C3 & 1F gives
    // 3, and 3 << 6 | 29 gives E9, the code point of "é".
    char32_t code = length == 1 ? c : c & (0x7F >> length);
    // The bound on size() stops a sequence cut off at the end of the string from being read past
    // it.
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      code = code << 6 | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out += code;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

bool MatchPart(const std::u32string& text, const std::u32string& pattern) {
  std::size_t i = 0;
  for (char32_t p : pattern) {
    // Whatever follows a '*' in the same part is ignored, as in DOS: "A*B" matches "AXC".
    if (p == U'*') return true;
    if (p == U'?') {
      if (i < text.size()) ++i;
      continue;
    }
    if (i >= text.size() || text[i] != p) return false;
    ++i;
  }
  return i == text.size();
}

void Split(const std::u32string& name, std::u32string& base, std::u32string& extension) {
  // Without a dot, `dot` is npos: the substr takes the whole name as the base and the extension is
  // empty.
  std::size_t dot = name.find(U'.');
  base = name.substr(0, dot);
  extension = dot == std::u32string::npos ? U"" : name.substr(dot + 1);
}

/// The characters before the first wildcard: what the name index can narrow to.
std::string LiteralPrefix(const std::string& pattern) {
  return pattern.substr(0, pattern.find_first_of("*?"));
}

/// The longest run of characters without a wildcard: what the trigram table can narrow to.
std::string LongestLiteral(const std::string& pattern) {
  std::string best, run;
  // The added '*' closes the last run, which would otherwise never be compared. "?AB*CDE" gives
  // "CDE"; of two equally long runs the first stays.
  for (char c : pattern + '*') {
    if (c == '*' || c == '?') {
      if (run.size() > best.size()) best = run;
      run.clear();
    } else {
      run += c;
    }
  }
  return best;
}

std::string GlobEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    // GLOB has no escape character, so a special character is wrapped in a class of its own: "A[1"
    // becomes "A[[]1".
    if (c == '*' || c == '?' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Search reads these columns by position, 0 to 12, so a change of order here must be made there
// too. The trailing space lets "WHERE" follow directly.
constexpr const char kHitColumns[] =
    "SELECT e.id, e.disk, d.root_label, d.image, d.member, e.key, e.size, e.date, e.time, "
    "e.attributes, e.deleted, e.parent, e.name FROM entry e JOIN disk d ON d.id = e.disk ";

std::string NameOf(std::span<const std::uint8_t> blob, bool deleted) {
  // The array starts as zeros and the copy is capped at 11, so a shorter blob is padded and a
  // longer one is cut.
  std::array<std::uint8_t, 11> name{};
  std::copy_n(blob.begin(), std::min<std::size_t>(11, blob.size()), name.begin());
  return DisplayName(name, deleted);
}

}  // namespace

bool IsWildcard(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool MatchesDosWildcard(const std::string& key, const std::string& pattern) {
  std::u32string name_base, name_extension, pattern_base, pattern_extension;
  Split(Decode(key), name_base, name_extension);
  std::u32string decoded = Decode(pattern);
  // Only a pattern without any dot gets the open extension: "FOO" matches "FOO.EXE", while "FOO."
  // has an empty extension part and does not.
  if (decoded.find(U'.') == std::u32string::npos) decoded += U".*";
  Split(decoded, pattern_base, pattern_extension);
  return MatchPart(name_base, pattern_base) && MatchPart(name_extension, pattern_extension);
}

std::string IsoStamp(std::uint16_t dos_date, std::uint16_t dos_time) {
  if (dos_date == 0) return {};
  char text[32];
  // Year since 1980, month and day are packed in 7, 4 and 5 bits, and seconds are stored halved.
  // Date 6862 is 13, 6, 14, so 1993-06-14; time 18816 is 9, 12, 0, so 09:12:00.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (dos_date >> 9),
                (dos_date >> 5) & 15, dos_date & 31, dos_time >> 11, (dos_time >> 5) & 63,
                (dos_time & 31) * 2);
  return text;
}

std::string EntryPath(Store& store, std::int64_t id) {
  Statement up(store.db().handle(), "SELECT parent, name, deleted FROM entry WHERE id = ?");
  std::string path;
  // The limit ends the climb even if the parent links form a loop. A missing row ends it too, and
  // the path gathered so far is returned.
  for (int depth = 0; depth < 64; ++depth) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes before each new id.
    up.Reset();
    up.Bind(1, id);
    if (!up.Step()) break;
    // Each name goes in front, because the climb runs from the entry towards the root.
    path = "\\" + NameOf(up.Blob(1), up.Int(2) != 0) + path;
    if (up.IsNull(0)) break;
    id = up.Int(0);
  }
  return path;
}

std::vector<Hit> Search(Store& store, const SearchRequest& request) {
  std::string sql = kHitColumns;
  std::vector<std::string> conditions;
  std::optional<std::string> folded;
  std::string narrow;  // bound as ?1
  if (request.pattern) {
    folded = FoldCase(*request.pattern);
    // With a wildcard, a leading literal is preferred: "FOO*" becomes GLOB 'FOO*' on the key
    // index. "*GAME*" has no prefix and uses the trigram table, while "*AB*" is too short for
    // either and adds no condition, leaving the work to the exact test below.
    if (IsWildcard(*folded)) {
      std::string prefix = LiteralPrefix(*folded);
      std::string literal = LongestLiteral(*folded);
      if (!prefix.empty()) {
        conditions.push_back("e.key GLOB ?1");
        narrow = GlobEscape(prefix) + "*";
      } else if (literal.size() >= 3) {
        conditions.push_back("e.id IN (SELECT rowid FROM entry_text WHERE key LIKE ?1)");
        narrow = "%" + literal + "%";
      }
    } else if (Decode(*folded).size() >= 3) {
      conditions.push_back("e.id IN (SELECT rowid FROM entry_text WHERE key LIKE ?1)");
      narrow = "%" + *folded + "%";
    } else {
      // Trigrams need three characters, so a shorter substring is looked for in the key column
      // itself.
      conditions.push_back("e.key LIKE ?1");
      narrow = "%" + *folded + "%";
    }
  }
  if (request.disk) conditions.push_back("e.disk = ?2");
  std::vector<std::uint8_t> digest;
  if (request.hash) {
    const std::string& hex = *request.hash;
    // Checking length and digits here means the conversions below meet only valid hex and cannot
    // throw.
    if ((hex.size() != 8 && hex.size() != 32 && hex.size() != 40) ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      throw StoreError("'" + hex + "' is no CRC32, MD5 or SHA-1 (8, 32 or 40 hex digits)");
    }
    if (hex.size() == 8) {
      conditions.push_back("e.crc32 = ?3");
    } else {
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        digest.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      conditions.push_back(hex.size() == 32 ? "e.md5 = ?4" : "e.sha1 = ?4");
    }
  }
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    sql += (i == 0 ? "WHERE " : " AND ") + conditions[i];
  }
  sql += " ORDER BY e.disk, e.id";
  Statement find(store.db().handle(), sql);
  // A parameter is bound only when its condition went into the SQL, as SQLite rejects an index the
  // statement does not have. `narrow` is non-empty exactly when ?1 is used, since it holds at
  // least a '*' or '%'.
  if (!narrow.empty()) find.Bind(1, narrow);
  if (request.disk) find.Bind(2, *request.disk);
  if (request.hash && request.hash->size() == 8) {
    find.Bind(3, static_cast<std::int64_t>(std::stoul(*request.hash, nullptr, 16)));
  }
  if (!digest.empty()) find.BindBlob(4, digest);

  std::vector<Hit> hits;
  // The folders' paths, each looked up once however many hits it holds.
  std::map<std::int64_t, std::string> folders;
  while (find.Step()) {
    std::string key = find.Text(5);
    // LIKE also takes '_' in a name as any character, so "A_B" can bring in "AXB"; this test drops
    // such rows. Without a pattern each row passes.
    if (folded && (IsWildcard(*folded) ? !MatchesDosWildcard(key, *folded)
                                       : key.find(*folded) == std::string::npos)) {
      continue;
    }
    Hit hit;
    hit.entry = find.Int(0);
    hit.disk = find.Int(1);
    if (!find.IsNull(2)) {
      auto blob = find.Blob(2);
      hit.label = LabelText(std::string(blob.begin(), blob.end()));
    }
    hit.image = find.Text(3);
    hit.member = find.Text(4);
    hit.size = static_cast<std::uint32_t>(find.Int(6));
    hit.dos_date = static_cast<std::uint16_t>(find.Int(7));
    hit.dos_time = static_cast<std::uint16_t>(find.Int(8));
    hit.attributes = static_cast<std::uint8_t>(find.Int(9));
    hit.deleted = find.Int(10) != 0;
    std::string folder;
    // A null parent means the entry lies in the root, so the folder stays empty and the path is a
    // backslash and the name.
    if (!find.IsNull(11)) {
      std::int64_t parent = find.Int(11);
      auto known = folders.find(parent);
      if (known == folders.end()) known = folders.emplace(parent, EntryPath(store, parent)).first;
      folder = known->second;
    }
    hit.path = folder + "\\" + NameOf(find.Blob(12), hit.deleted);
    hits.push_back(hit);
  }
  return hits;
}

}  // namespace catalogue
