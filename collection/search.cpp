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

namespace {

/// What a search asks of the catalogue: where it reads entries from, what every row must meet,
/// and what its statements are bound to.
struct SearchPlan {
  std::vector<Source> sources{{"FROM entry e ", ""}};
  std::vector<std::string> conditions;
  std::string name_condition;  // either name matches the pattern
  std::string narrow, test;    // bound as ?1 and ?5
  std::vector<std::uint8_t> digest;  // bound as ?4
};

// First the hits' disks and entries: from the trigram table's hits, from a range of the name
// index, or from the whole name index; in each, the test of the name itself comes before the row
// is read. A term of two characters is read in two parts.
void PlanPattern(Store& store, const std::string& pattern, bool one_disk, SearchPlan& plan) {
  std::string folded = FoldCase(pattern);
  bool wildcard = IsWildcard(folded);
  WildcardNarrowing narrowing =
      wildcard ? Narrowing(folded) : WildcardNarrowing{"", std::vector{folded}};
  const std::string& prefix = narrowing.prefix;
  std::string trigrams = TrigramQuery(narrowing.runs);
  std::vector<Source>& sources = plan.sources;
  plan.test = folded;
  // Either name: the 8.3 one, or the long one where there is one.
  plan.name_condition = wildcard ? "(dos_wildcard(?5, e.key) OR (e.long_key IS NOT NULL AND "
                                   "dos_wildcard(?5, e.long_key)))"
                                 : "(instr(e.key, ?5) > 0 OR instr(e.long_key, ?5) > 0)";
  // A wildcard is read from each name's index in turn: first the entries whose 8.3 name
  // matches, then those whose long name matches and whose 8.3 name does not.
  const std::string by_long_name =
      "e.long_key IS NOT NULL AND dos_wildcard(?5, e.long_key) AND NOT dos_wildcard(?5, e.key)";
  if (wildcard && !prefix.empty()) {
    sources = {{"FROM entry e ", "e.key GLOB ?1 AND dos_wildcard(?5, e.key)", true},
               {"FROM entry e ", "e.long_key GLOB ?1 AND " + by_long_name, true}};
    plan.narrow = GlobEscape(prefix) + "*";
  } else if (one_disk) {
    // The entries of one disk lie together, read through the disk index: the trigram table
    // would rather be asked once for each of them, which costs far more on a large disk.
  } else if (!trigrams.empty()) {
    sources = {{kFromTrigrams, "entry_text MATCH ?1"}};
    plan.narrow = trigrams;
  } else if (!wildcard && CharacterStarts(folded).size() == 3) {
    sources = {{kFromTrigrams, "entry_text MATCH ?1"},
               {"FROM entry e ", "(e.key = ?5 OR e.long_key = ?5)"}};
    plan.narrow = TwoCharacterQuery(folded);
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

// A CRC32 is compared as a number, an MD5 or a SHA-1 as its bytes.
void PlanHash(const std::string& hex, SearchPlan& plan) {
  if ((hex.size() != 8 && hex.size() != 32 && hex.size() != 40) ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw StoreError("'" + hex + "' is no CRC32, MD5 or SHA-1 (8, 32 or 40 hex digits)");
  }
  if (hex.size() == 8) {
    plan.conditions.push_back("e.crc32 = ?3");
    return;
  }
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    plan.digest.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  plan.conditions.push_back(hex.size() == 32 ? "e.md5 = ?4" : "e.sha1 = ?4");
}

SearchPlan PlanSearch(Store& store, const SearchRequest& request) {
  SearchPlan plan;
  if (request.pattern) PlanPattern(store, *request.pattern, request.disk.has_value(), plan);
  if (request.disk) plan.conditions.push_back("e.disk = ?2");
  if (request.location) plan.conditions.push_back(LocationCondition("e.disk", 6));
  if (request.tag) plan.conditions.push_back(TaggedCondition("e.disk", 7));
  if (request.hash) PlanHash(*request.hash, plan);
  return plan;
}

void BindPlan(Statement& statement, const std::string& sql, const SearchRequest& request,
              const SearchPlan& plan) {
  if (sql.find("?1") != std::string::npos) statement.Bind(1, plan.narrow);
  if (request.disk) statement.Bind(2, *request.disk);
  if (request.hash && request.hash->size() == 8) {
    statement.Bind(3, static_cast<std::int64_t>(std::stoul(*request.hash, nullptr, 16)));
  }
  if (!plan.digest.empty()) statement.BindBlob(4, plan.digest);
  if (request.pattern) statement.Bind(5, plan.test);
  if (request.location) statement.Bind(6, *request.location);
  if (request.tag) statement.Bind(7, *request.tag);
}

std::string Where(std::vector<std::string> all, const std::string& more) {
  if (!more.empty()) all.push_back(more);
  std::string sql;
  for (std::size_t i = 0; i < all.size(); ++i) sql += (i == 0 ? "WHERE " : " AND ") + all[i];
  return sql;
}

/// The hits' entries and disks: every disk that holds one and, as long as they are few, the
/// entries themselves (up to kEntriesKept), which then need no second read, or their keys (up
/// to kKeysKept); past that, `many` and only the disks.
struct FirstRead {
  std::set<std::int64_t> disks;
  std::vector<FoundEntry> entries;
  std::vector<std::pair<std::int64_t, std::int64_t>> keys;  // disk, entry
  bool many = false;

  void Take(Statement& row) {
    const std::int64_t disk = row.Int(0);
    if (disk != last_disk_) disks.insert(last_disk_ = disk);
    if (many) return;
    if (keys.empty() && entries.size() < kEntriesKept) {
      ReadFound(row, 0, entries.emplace_back());
      return;
    }
    if (keys.empty()) {
      for (const FoundEntry& entry : entries) keys.emplace_back(entry.disk, entry.entry);
      std::vector<FoundEntry>().swap(entries);
    }
    keys.emplace_back(disk, row.Int(1));
    if (keys.size() > kKeysKept) {
      many = true;
      std::vector<std::pair<std::int64_t, std::int64_t>>().swap(keys);
    }
  }
  /// A new source's rows start with no disk seen.
  void NextSource() { last_disk_ = -1; }

 private:
  std::int64_t last_disk_ = -1;
};

std::string Selected() { return "SELECT e.disk, e.id, " + std::string(kEntryColumns) + " "; }

FirstRead ReadSources(Store& store, const SearchRequest& request, const SearchPlan& plan) {
  FirstRead first;
  for (const Source& source : plan.sources) {
    std::vector<std::string> tests = plan.conditions;
    if (!source.tests_name && !plan.name_condition.empty()) tests.push_back(plan.name_condition);
    const std::string sql = Selected() + source.from + Where(tests, source.narrowing);
    Loan loan = store.db().Prepared(sql);
    BindPlan(*loan, sql, request, plan);
    first.NextSource();
    while (loan->Step()) first.Take(*loan);
  }
  return first;
}

// Many: the hits of each disk that holds one, through the disk index, which keeps them in
// on-disk order, each handed over as it is read, so that a find of every file holds no more
// than one at a time.
void ReadDiskByDisk(Store& store, const SearchRequest& request, const SearchPlan& plan,
                    const std::set<std::int64_t>& disks, HitReader& reader,
                    const std::function<void(const Hit&)>& each) {
  std::vector<std::string> on_disk = plan.conditions;
  if (!plan.name_condition.empty()) on_disk.push_back(plan.name_condition);
  if (!request.disk) on_disk.push_back("e.disk = ?2");
  const std::string sql = Selected() + "FROM entry e INDEXED BY entry_disk " +
                          Where(on_disk, "") + " ORDER BY e.disk, e.id";
  Loan loan = store.db().Prepared(sql);
  for (const std::int64_t disk : disks) {
    loan->Reset();
    BindPlan(*loan, sql, request, plan);
    loan->Bind(2, disk);
    reader.Read(*loan, each);
  }
}

}  // namespace

void SearchEach(Store& store, const SearchRequest& request,
                const std::function<void(const Hit&)>& each) {
  AddDosWildcardFunction(store.db().handle());
  // Every statement of the search reads one state of the catalogue, under one lock.
  const ReadSnapshot snapshot(store.db());
  const SearchPlan plan = PlanSearch(store, request);
  // Then the hits themselves, by disk and in on-disk order: few as they were kept, more read
  // again by their ids, and many read again disk by disk.
  FirstRead first = ReadSources(store, request, plan);
  HitReader reader(store);
  if (first.many) {
    ReadDiskByDisk(store, request, plan, first.disks, reader, each);
  } else if (first.keys.empty()) {
    std::vector<FoundEntry>& entries = first.entries;
    std::sort(entries.begin(), entries.end());
    const auto same = [](const FoundEntry& a, const FoundEntry& b) { return a.entry == b.entry; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
    for (const FoundEntry& entry : entries) reader.Make(entry, each);
  } else {
    std::vector<std::pair<std::int64_t, std::int64_t>>& keys = first.keys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Loan loan = store.db().Prepared(Selected() + "FROM entry e WHERE e.id = ?");
    for (const auto& [disk, entry] : keys) {
      loan->Reset();
      loan->Bind(1, entry);
      reader.Read(*loan, each);
    }
  }
}

std::vector<Hit> Search(Store& store, const SearchRequest& request) {
  std::vector<Hit> hits;
  SearchEach(store, request, [&](const Hit& hit) { hits.push_back(hit); });
  return hits;
}

}  // namespace catalogue
