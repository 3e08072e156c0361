#include "collection/search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collection/dos_wildcard.h"
#include "collection/names.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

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
  /// The narrowing tests the pattern itself, on one of the names: the test of either name is
  /// left out, so that an index holding that name answers without reading the rows it passes.
  bool tests_name = false;
};

// The most hits whose entries a search keeps to read them in order; past it, it reads every entry
// of the disks that hold one instead.
constexpr std::size_t kKeysKept = std::size_t{1} << 17;

constexpr char kFromTrigrams[] = "FROM entry_text JOIN entry e ON e.id = entry_text.rowid ";

/// Makes hits of the rows of kHitColumns, the folders' paths each looked up once however
/// many hits of a disk it holds, the disk's facts once for the hits on it.
class HitReader {
 public:
  explicit HitReader(Store& store) : store_(store) {}

  /// The rows of `find`, which come by disk and then in on-disk order.
  void Read(Statement& find, const std::function<void(const Hit&)>& each) {
    while (find.Step()) {
      Hit& hit = hit_;
      hit.entry = find.Int(0);
      if (find.Int(1) != disk_) {
        hit.disk = disk_ = find.Int(1);
        folders_.clear();  // a folder holds the entries of its own disk only
        hit.label.clear();
        if (!find.IsNull(9)) {
          auto blob = find.Blob(9);
          hit.label = LabelText(std::string(blob.begin(), blob.end()));
        }
        hit.image = find.Text(10);
        hit.member = find.Text(11);
      }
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
      each(hit);
    }
  }

 private:
  Store& store_;
  std::unordered_map<std::int64_t, std::string> folders_;
  Hit hit_;                 // the hit being made; the disk's facts stay from its disk's first row
  std::int64_t disk_ = -1;  // the disk of the last row read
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

void SearchEach(Store& store, const SearchRequest& request,
                const std::function<void(const Hit&)>& each) {
  AddDosWildcardFunction(store.db().handle());
  // First the hits' disks and entries: from the trigram table's hits, from a range of the name
  // index, or from the whole name index; in each, the test of the name itself comes before the
  // row is read. A term of two characters is read in two parts. Then the hits themselves, by
  // disk and in on-disk order, each handed over as it is read: a find of every file holds no
  // more than one at a time, and its entries' ids only up to kKeysKept.
  std::vector<Source> sources{{"FROM entry e ", ""}};
  std::vector<std::string> conditions;
  std::string name_condition;  // either name matches the pattern
  std::string narrow, test;    // bound as ?1 and ?5
  if (request.pattern) {
    std::string folded = FoldCase(*request.pattern);
    bool wildcard = IsWildcard(folded);
    WildcardNarrowing narrowing =
        wildcard ? Narrowing(folded) : WildcardNarrowing{"", std::vector{folded}};
    const std::string& prefix = narrowing.prefix;
    std::string trigrams = TrigramQuery(narrowing.runs);
    test = folded;
    // Either name: the 8.3 one, or the long one where there is one.
    name_condition = wildcard ? "(dos_wildcard(?5, e.key) OR (e.long_key IS NOT NULL AND "
                                "dos_wildcard(?5, e.long_key)))"
                              : "(instr(e.key, ?5) > 0 OR instr(e.long_key, ?5) > 0)";
    // A wildcard is read from each name's index in turn: first the entries whose 8.3 name
    // matches, then those whose long name matches and whose 8.3 name does not.
    const std::string by_long_name =
        "e.long_key IS NOT NULL AND dos_wildcard(?5, e.long_key) AND NOT dos_wildcard(?5, e.key)";
    if (wildcard && !prefix.empty()) {
      sources = {{"FROM entry e ", "e.key GLOB ?1 AND dos_wildcard(?5, e.key)", true},
                 {"FROM entry e ", "e.long_key GLOB ?1 AND " + by_long_name, true}};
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
    } else if (wildcard) {
      // The name indexes are a fraction of the table's size: a scan of them costs less.
      sources = {{"FROM entry e INDEXED BY entry_key ", "dos_wildcard(?5, e.key)", true},
                 {"FROM entry e INDEXED BY entry_long_key ", by_long_name, true}};
    } else {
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

  const auto bind = [&](Statement& statement, const std::string& sql) {
    if (sql.find("?1") != std::string::npos) statement.Bind(1, narrow);
    if (request.disk) statement.Bind(2, *request.disk);
    if (request.hash && request.hash->size() == 8) {
      statement.Bind(3, static_cast<std::int64_t>(std::stoul(*request.hash, nullptr, 16)));
    }
    if (!digest.empty()) statement.BindBlob(4, digest);
    if (request.pattern) statement.Bind(5, test);
    if (request.location) statement.Bind(6, *request.location);
    if (request.tag) statement.Bind(7, *request.tag);
  };
  const auto where = [](std::vector<std::string> all, const std::string& more) {
    if (!more.empty()) all.push_back(more);
    std::string sql;
    for (std::size_t i = 0; i < all.size(); ++i) sql += (i == 0 ? "WHERE " : " AND ") + all[i];
    return sql;
  };
  // The hits' entries and disks: every disk that holds one, and the entries themselves as long
  // as they are few.
  std::set<std::int64_t> disks;
  std::vector<std::pair<std::int64_t, std::int64_t>> keys;  // disk, entry
  bool many = false;
  for (const Source& source : sources) {
    std::vector<std::string> tests = conditions;
    if (!source.tests_name && !name_condition.empty()) tests.push_back(name_condition);
    const std::string sql = "SELECT e.disk, e.id " + source.from + where(tests, source.narrowing);
    Loan loan = store.db().Prepared(sql);
    bind(*loan, sql);
    std::int64_t last = -1;
    while (loan->Step()) {
      if (loan->Int(0) != last) disks.insert(last = loan->Int(0));
      if (many) continue;
      keys.emplace_back(last, loan->Int(1));
      if (keys.size() > kKeysKept) {
        many = true;
        std::vector<std::pair<std::int64_t, std::int64_t>>().swap(keys);
      }
    }
  }
  // The disk last (CROSS JOIN keeps it there): one row read for each hit, or none for the hits
  // after the first on its disk.
  const std::string columns =
      std::string(kHitColumns) +
      "FROM entry e INDEXED BY entry_disk CROSS JOIN disk d ON d.id = e.disk ";
  HitReader reader(store);
  if (!many) {
    // Few: each entry read by its id, in order.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Loan loan =
        store.db().Prepared(std::string(kHitColumns) +
                            "FROM entry e CROSS JOIN disk d ON d.id = e.disk WHERE e.id = ?");
    for (const auto& [disk, entry] : keys) {
      loan->Reset();
      loan->Bind(1, entry);
      reader.Read(*loan, each);
    }
    return;
  }
  // Many: the hits of each disk that holds one, through the disk index, which keeps them in
  // on-disk order.
  std::vector<std::string> on_disk = conditions;
  if (!name_condition.empty()) on_disk.push_back(name_condition);
  if (!request.disk) on_disk.push_back("e.disk = ?2");
  const std::string sql = columns + where(on_disk, "") + " ORDER BY e.disk, e.id";
  Loan loan = store.db().Prepared(sql);
  for (const std::int64_t disk : disks) {
    loan->Reset();
    bind(*loan, sql);
    loan->Bind(2, disk);
    reader.Read(*loan, each);
  }
}

std::vector<Hit> Search(Store& store, const SearchRequest& request) {
  std::vector<Hit> hits;
  SearchEach(store, request, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

}  // namespace catalogue
