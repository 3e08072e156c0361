#include "catalogue/search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/dos_wildcard.h"
#include "catalogue/names.h"
#include "catalogue/shelf.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"

namespace catalogue {
namespace {

/// Where each character of `utf8` starts, as the trigram tokenizer reads it: a lead byte takes
/// the continuation bytes after it, any other byte is a character of its own; and its end.
std::vector<std::size_t> CharacterStarts(std::string_view utf8) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < utf8.size();) {
    starts.push_back(i);
    if (static_cast<unsigned char>(utf8[i++]) >= 0xC0) {
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  starts.push_back(utf8.size());
  return starts;
}

/// `text` as a string of the trigram table's queries.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

/// The trigram table's query for the entries that hold every three characters in a row of
/// each of `terms` (those under three characters narrow nothing); empty when none can narrow.
/// Each trigram is a quoted string of its own: the table keeps no positions, so it takes no
/// phrase, and whether they stand in a row is tested on the name afterwards.
std::string TrigramQuery(const std::vector<std::string>& terms) {
  std::set<std::string> seen;
  std::string query;
  for (const std::string& term : terms) {
    std::vector<std::size_t> starts = CharacterStarts(term);
    for (std::size_t k = 0; k + 3 < starts.size(); ++k) {
      std::string trigram = term.substr(starts[k], starts[k + 3] - starts[k]);
      if (!seen.insert(trigram).second) continue;
      if (!query.empty()) query += " AND ";
      query += Quoted(trigram);
    }
  }
  return query;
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

constexpr const char kHitColumns[] =
    "SELECT e.id, e.disk, e.size, e.date, e.time, e.attributes, e.deleted, e.parent, e.name, "
    "d.root_label, d.image, d.member, e.long_name ";

std::string NameOf(std::span<const std::uint8_t> blob, bool deleted) {
  // The array starts as zeros and the copy is capped at 11, so a shorter blob is padded and a
  // longer one is cut.
  std::array<std::uint8_t, 11> name{};
  std::copy_n(blob.begin(), std::min<std::size_t>(11, blob.size()), name.begin());
  return DisplayName(name, deleted);
}

/// Every character that a name's key can hold: each byte of code page 437 as the keys fold
/// it (the dot and the '?' of a deleted entry's lost letter among them).
const std::vector<std::string>& KeyCharacters() {
  static const std::vector<std::string> characters = [] {
    std::set<std::string> folded;
    for (int byte = 0; byte < 256; ++byte) {
      folded.insert(FoldCase(Cp437ToUtf8(std::string(1, static_cast<char>(byte)))));
    }
    return std::vector<std::string>(folded.begin(), folded.end());
  }();
  return characters;
}

/// The trigram table's query for the names that hold the two characters `term` with a
/// character before or after them: every name of three characters or more that holds it.
/// (A name of two characters is the term itself.)
std::string TwoCharacterQuery(const std::string& term) {
  std::set<std::string> trigrams;
  for (const std::string& c : KeyCharacters()) {
    trigrams.insert(term + c);
    trigrams.insert(c + term);
  }
  std::string query;
  for (const std::string& trigram : trigrams) {
    if (!query.empty()) query += " OR ";
    query += Quoted(trigram);
  }
  return query;
}

/// Where a search reads entries from, and what narrows them there (nothing: every entry).
struct Source {
  std::string from;
  std::string narrowing;
};

constexpr char kFromTrigrams[] = "FROM entry_text JOIN entry e ON e.id = entry_text.rowid ";

/// Makes hits of the rows of kHitColumns, the folders' paths each looked up once however
/// many hits it holds, the disk's facts once for the hits on it in a row.
class HitReader {
 public:
  explicit HitReader(Store& store) : store_(store) {}

  void ReadAll(Statement& find) {
    while (find.Step()) {
      Hit hit;
      hit.entry = find.Int(0);
      hit.disk = find.Int(1);
      if (hits_.empty() || hit.disk != disk_.disk) {
        disk_.disk = hit.disk;
        disk_.label.clear();
        if (!find.IsNull(9)) {
          auto blob = find.Blob(9);
          disk_.label = LabelText(std::string(blob.begin(), blob.end()));
        }
        disk_.image = find.Text(10);
        disk_.member = find.Text(11);
      }
      hit.label = disk_.label;
      hit.image = disk_.image;
      hit.member = disk_.member;
      hit.size = static_cast<std::uint32_t>(find.Int(2));
      hit.dos_date = static_cast<std::uint16_t>(find.Int(3));
      hit.dos_time = static_cast<std::uint16_t>(find.Int(4));
      hit.attributes = static_cast<std::uint8_t>(find.Int(5));
      hit.deleted = find.Int(6) != 0;
      std::string folder;
      if (!find.IsNull(7)) {
        std::int64_t parent = find.Int(7);
        auto known = folders_.find(parent);
        if (known == folders_.end()) {
          known = folders_.emplace(parent, EntryPath(store_, parent)).first;
        }
        folder = known->second;
      }
      hit.path = folder + "\\" + NameOf(find.Blob(8), hit.deleted);
      hit.long_name = find.IsNull(12) ? "" : find.Text(12);
      hits_.push_back(std::move(hit));
    }
  }

  /// The hits by disk, then in on-disk order: sorted here rather than by SQLite, whose sort
  /// would carry every column.
  std::vector<Hit> TakeInOrder() {
    auto in_order = [](const Hit& a, const Hit& b) {
      return a.disk != b.disk ? a.disk < b.disk : a.entry < b.entry;
    };
    if (!std::is_sorted(hits_.begin(), hits_.end(), in_order)) {
      std::sort(hits_.begin(), hits_.end(), in_order);
    }
    // An entry that two of a search's sources found (its 8.3 name and its long name) once.
    auto same = [](const Hit& a, const Hit& b) { return a.entry == b.entry; };
    hits_.erase(std::unique(hits_.begin(), hits_.end(), same), hits_.end());
    return std::move(hits_);
  }

 private:
  Store& store_;
  std::unordered_map<std::int64_t, std::string> folders_;
  std::vector<Hit> hits_;
  Hit disk_;  // what the hits on the disk of the last one name of it
};

}  // namespace

bool IsWildcard(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool MatchesDosWildcard(const std::string& key, const std::string& pattern) {
  return DosWildcard(pattern).Matches(key);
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
  Loan loan = store.db().Prepared("SELECT parent, name, deleted FROM entry WHERE id = ?");
  Statement& up = *loan;
  std::string path;
  for (int depth = 0; depth < 64; ++depth) {
    up.Reset();
    up.Bind(1, id);
    if (!up.Step()) break;
    path = "\\" + NameOf(up.Blob(1), up.Int(2) != 0) + path;
    if (up.IsNull(0)) break;
    id = up.Int(0);
  }
  return path;
}

std::vector<Hit> Search(Store& store, const SearchRequest& request) {
  AddDosWildcardFunction(store.db().handle());
  // The entries are read from the trigram table's hits, from a range of the name index, or
  // from the whole name index; in each, the test of the name itself comes before the row is
  // read, so that only a hit's row is. A term of two characters is read in two parts.
  std::vector<Source> sources{{"FROM entry e ", ""}};
  std::vector<std::string> conditions;
  std::string narrow, test;  // bound as ?1 and ?5
  if (request.pattern) {
    std::string folded = FoldCase(*request.pattern);
    bool wildcard = IsWildcard(folded);
    WildcardNarrowing narrowing =
        wildcard ? Narrowing(folded) : WildcardNarrowing{"", std::vector{folded}};
    const std::string& prefix = narrowing.prefix;
    std::string trigrams = TrigramQuery(narrowing.runs);
    test = folded;
    // Either name: the 8.3 one, or the long one where there is one.
    conditions.push_back(wildcard ? "(dos_wildcard(?5, e.key) OR (e.long_key IS NOT NULL AND "
                                    "dos_wildcard(?5, e.long_key)))"
                                  : "(instr(e.key, ?5) > 0 OR instr(e.long_key, ?5) > 0)");
    if (wildcard && !prefix.empty()) {
      sources = {{"FROM entry e ", "e.key GLOB ?1"},
                 {"FROM entry e ", "e.long_key GLOB ?1 AND NOT e.key GLOB ?1"}};
      narrow = GlobEscape(prefix) + "*";
    } else if (request.disk) {
      // The entries of one disk lie together, read through the disk index: the trigram table
      // would rather be asked once for each of them, which costs far more on a large disk.
    } else if (!trigrams.empty()) {
      sources = {{kFromTrigrams, "entry_text MATCH ?1"}};
      narrow = trigrams;
    } else if (!wildcard && CharacterStarts(folded).size() == 3) {
      sources = {{kFromTrigrams, "entry_text MATCH ?1"},
                 {"FROM entry e ", "(e.key = ?5 OR e.long_key = ?5)"}};
      narrow = TwoCharacterQuery(folded);
    } else {
      // The name index is a fraction of the table's size: a scan of it costs less.
      sources = {{"FROM entry e INDEXED BY entry_key ", ""}};
    }
  }
  if (request.disk) conditions.push_back("e.disk = ?2");
  if (request.location) conditions.push_back(LocationCondition("e.disk", 6));
  if (request.tag) conditions.push_back(TaggedCondition("e.disk", 7));
  std::vector<std::uint8_t> digest;
  if (request.hash) {
    const std::string& hex = *request.hash;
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

  HitReader reader(store);
  for (const Source& source : sources) {
    // The disk last (CROSS JOIN keeps it there): one row read for each hit, or none for the
    // hits after the first on its disk.
    std::string sql = kHitColumns + source.from + "CROSS JOIN disk d ON d.id = e.disk ";
    std::vector<std::string> all = conditions;
    if (!source.narrowing.empty()) all.push_back(source.narrowing);
    for (std::size_t i = 0; i < all.size(); ++i) sql += (i == 0 ? "WHERE " : " AND ") + all[i];
    Loan loan = store.db().Prepared(sql);
    Statement& find = *loan;
    if (sql.find("?1") != std::string::npos) find.Bind(1, narrow);
    if (request.disk) find.Bind(2, *request.disk);
    if (request.hash && request.hash->size() == 8) {
      find.Bind(3, static_cast<std::int64_t>(std::stoul(*request.hash, nullptr, 16)));
    }
    if (!digest.empty()) find.BindBlob(4, digest);
    if (request.pattern) find.Bind(5, test);
    if (request.location) find.Bind(6, *request.location);
    if (request.tag) find.Bind(7, *request.tag);
    reader.ReadAll(find);
  }
  return reader.TakeInOrder();
}

}  // namespace catalogue
