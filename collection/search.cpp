#include "collection/search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collection/deferred_index.h"
#include "collection/dos_wildcard.h"
#include "collection/names.h"
#include "collection/search_queries.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {
namespace {

// What a hit shows of its entry, after the entry's disk and id; and of its disk.
constexpr const char kEntryColumns[] =
    "e.size, e.date, e.time, e.attributes, e.deleted, e.parent, e.name, e.long_name";
constexpr const char kDiskFacts[] = "SELECT root_label, image, member FROM disk WHERE id = ?";

std::string NameOf(std::span<const std::uint8_t> blob, bool deleted) {
  std::array<std::uint8_t, 11> name{};
  std::copy_n(blob.begin(), std::min<std::size_t>(11, blob.size()), name.begin());
  return DisplayName(name, deleted);
}

/// Where a search reads entries from, and what narrows them there (nothing: every entry).
struct Source {
  std::string from;
  std::string narrowing;
  /// The narrowing tests the pattern itself, on one of the names: the test of either name is
  /// left out, so that an index holding that name answers without reading the rows it passes.
  bool tests_name = false;
};

// The most hits a search keeps as it reads them, to hand them over in order (some 3 MB); past it,
// it keeps their keys to read them again in order, and past kKeysKept, it reads every entry of
// the disks that hold one instead.
constexpr std::size_t kEntriesKept = std::size_t{1} << 15;
constexpr std::size_t kKeysKept = std::size_t{1} << 17;

constexpr char kFromTrigrams[] = "FROM entry_text JOIN entry e ON e.id = entry_text.rowid ";

/// An entry found: its disk and id, then kEntryColumns.
struct FoundEntry {
  std::int64_t disk = 0;
  std::int64_t entry = 0;
  std::uint32_t size = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint8_t attributes = 0;
  bool deleted = false;
  std::optional<std::int64_t> parent;
  std::array<std::uint8_t, 11> name{};
  std::string long_name;

  auto operator<=>(const FoundEntry& other) const {
    return std::pair(disk, entry) <=> std::pair(other.disk, other.entry);
  }
};

/// The entry of a row that holds its disk and id at `first`, kEntryColumns after them.
void ReadFound(Statement& row, int first, FoundEntry& found) {
  found.disk = row.Int(first);
  found.entry = row.Int(first + 1);
  found.size = static_cast<std::uint32_t>(row.Int(first + 2));
  found.dos_date = static_cast<std::uint16_t>(row.Int(first + 3));
  found.dos_time = static_cast<std::uint16_t>(row.Int(first + 4));
  found.attributes = static_cast<std::uint8_t>(row.Int(first + 5));
  found.deleted = row.Int(first + 6) != 0;
  found.parent = row.OptionalInt(first + 7);
  const std::span<const std::uint8_t> name = row.Blob(first + 8);
  found.name.fill(0);
  std::copy_n(name.begin(), std::min<std::size_t>(11, name.size()), found.name.begin());
  if (row.IsNull(first + 9)) {
    found.long_name.clear();
  } else {
    found.long_name = row.Text(first + 9);
  }
}

/// Makes hits of found entries, the folders' paths each looked up once however many hits of a
/// disk it holds, the disk's facts once for the hits on it.
class HitReader {
 public:
  explicit HitReader(Store& store) : store_(store), disk_facts_(store.db().Prepared(kDiskFacts)) {}

  /// The rows of `find` (a disk and an id, then kEntryColumns), which come by disk and then in
  /// on-disk order.
  void Read(Statement& find, const std::function<void(const Hit&)>& each) {
    while (find.Step()) {
      ReadFound(find, 0, found_);
      Make(found_, each);
    }
  }

  /// Hands `found` over as a hit: entries come by disk and then in on-disk order.
  void Make(const FoundEntry& found, const std::function<void(const Hit&)>& each) {
    Hit& hit = hit_;
    hit.entry = found.entry;
    if (found.disk != hit.disk || !disk_read_) {
      disk_read_ = true;
      hit.disk = found.disk;
      folders_.clear();  // a folder holds the entries of its own disk only
      disk_known_ = ReadDisk(hit);
    }
    if (!disk_known_) return;  // an entry of no disk is nothing found
    hit.size = found.size;
    hit.dos_date = found.dos_date;
    hit.dos_time = found.dos_time;
    hit.attributes = found.attributes;
    hit.deleted = found.deleted;
    std::string folder;
    if (found.parent) {
      auto known = folders_.find(*found.parent);
      if (known == folders_.end()) {
        known = folders_.emplace(*found.parent, EntryPath(store_, *found.parent)).first;
      }
      folder = known->second;
    }
    hit.path = folder + "\\" + DisplayName(found.name, hit.deleted);
    hit.long_name = found.long_name;
    each(hit);
  }

 private:
  /// Whether the catalogue holds the disk of `hit`, whose facts it then takes.
  bool ReadDisk(Hit& hit) {
    Statement& facts = *disk_facts_;
    facts.Reset();
    facts.Bind(1, hit.disk);
    hit.label.clear();
    hit.image.clear();
    hit.member.clear();
    if (!facts.Step()) return false;
    if (!facts.IsNull(0)) {
      auto blob = facts.Blob(0);
      hit.label = LabelText(std::string(blob.begin(), blob.end()));
    }
    hit.image = facts.Text(1);
    hit.member = facts.Text(2);
    return true;
  }

  Store& store_;
  Loan disk_facts_;
  std::unordered_map<std::int64_t, std::string> folders_;
  Hit hit_;                  // the hit being made; the disk's facts stay from its disk's first hit
  bool disk_read_ = false;   // hit_ holds a disk's facts
  bool disk_known_ = false;  // the catalogue holds that disk
  FoundEntry found_;         // the row being read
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
  // Every statement of the search reads one state of the catalogue, under one lock.
  const ReadSnapshot snapshot(store.db());
  // First the hits' disks and entries: from the trigram table's hits, from a range of the name
  // index, or from the whole name index; in each, the test of the name itself comes before the
  // row is read. A term of two characters is read in two parts. Then the hits themselves, by
  // disk and in on-disk order: few as they were kept, more read again by their ids (up to
  // kKeysKept), and many read again disk by disk, each handed over as it is read, so that a find
  // of every file holds no more than one at a time.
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
      sources = {
          {"FROM entry e " + IndexedBy(store.db(), "entry_key"), "dos_wildcard(?5, e.key)", true},
          {"FROM entry e " + IndexedBy(store.db(), "entry_long_key"), by_long_name, true}};
    } else {
      sources = {{"FROM entry e " + IndexedBy(store.db(), "entry_key"), ""}};
    }
    // The disks a scan under way has not added to the text index yet are read whole.
    if (sources.front().from == kFromTrigrams && TextPending(store.db())) {
      sources.push_back({"FROM text_pending p CROSS JOIN entry e ON e.disk = p.disk ", ""});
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
  // The hits' entries and disks: every disk that holds one and, as long as they are few, the
  // entries themselves (up to kEntriesKept), which then need no second read, or their keys.
  std::set<std::int64_t> disks;
  std::vector<FoundEntry> entries;
  std::vector<std::pair<std::int64_t, std::int64_t>> keys;  // disk, entry
  bool many = false;
  const std::string selected = "SELECT e.disk, e.id, " + std::string(kEntryColumns) + " ";
  for (const Source& source : sources) {
    std::vector<std::string> tests = conditions;
    if (!source.tests_name && !name_condition.empty()) tests.push_back(name_condition);
    const std::string sql = selected + source.from + where(tests, source.narrowing);
    Loan loan = store.db().Prepared(sql);
    bind(*loan, sql);
    std::int64_t last = -1;
    while (loan->Step()) {
      if (loan->Int(0) != last) disks.insert(last = loan->Int(0));
      if (many) continue;
      if (keys.empty() && entries.size() < kEntriesKept) {
        ReadFound(*loan, 0, entries.emplace_back());
        continue;
      }
      if (keys.empty()) {
        for (const FoundEntry& entry : entries) keys.emplace_back(entry.disk, entry.entry);
        std::vector<FoundEntry>().swap(entries);
      }
      keys.emplace_back(last, loan->Int(1));
      if (keys.size() > kKeysKept) {
        many = true;
        std::vector<std::pair<std::int64_t, std::int64_t>>().swap(keys);
      }
    }
  }
  HitReader reader(store);
  if (!many && keys.empty()) {
    // Few: handed over as they were read, in order.
    std::sort(entries.begin(), entries.end());
    const auto same = [](const FoundEntry& a, const FoundEntry& b) { return a.entry == b.entry; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    for (const FoundEntry& entry : entries) reader.Make(entry, each);
    return;
  }
  if (!many) {
    // More: each entry read again by its id, in order.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Loan loan = store.db().Prepared(selected + "FROM entry e WHERE e.id = ?");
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
  const std::string sql = selected + "FROM entry e INDEXED BY entry_disk " + where(on_disk, "") +
                          " ORDER BY e.disk, e.id";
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
