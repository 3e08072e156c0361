// Reading what the site shows: one pass over the disks, with the groups of copies found first so
// that each copy's path is taken from its disk as the disk is read.

#include "catalogue/exports/site/site_model.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "catalogue/labels/label_job.h"
#include "collection/dat_file.h"
#include "collection/dat_match.h"
#include "collection/history.h"
#include "collection/names.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {
namespace {

// A blob that is not exactly as long as a SHA-1 gives all zeros, never a partly copied hash.
Sha1 ToSha1(std::span<const std::uint8_t> blob) {
  Sha1 sha1{};
  if (blob.size() == sha1.size()) std::copy(blob.begin(), blob.end(), sha1.begin());
  return sha1;
}

// The contents held by more than one diskette, each with no place yet.
std::map<Sha1, CopyGroup> CopyGroups(Store& store) {
  // Images with the same sector hash count as one diskette, and a disk without that hash counts by
  // its id. If disks 4 and 5 are images of one diskette, a file on just those two makes no group;
  // when disk 9 holds it too the count is 2, and the group later gets places on all three.
  // ReadSiteModel fills the places under its own checks for hash, deletion and plain files, so a
  // change to the conditions here has to be matched there.
  Statement shared(store.db().handle(),
                   "SELECT e.sha1, max(e.size) FROM entry e JOIN disk d ON d.id = e.disk "
                   "WHERE e.sha1 IS NOT NULL AND e.deleted = 0 AND (e.attributes & 24) = 0 "
                   "GROUP BY e.sha1 HAVING count(DISTINCT coalesce(d.sector_sha1, d.id)) > 1");
  std::map<Sha1, CopyGroup> groups;
  while (shared.Step()) {
    groups[ToSha1(shared.Blob(0))].size = static_cast<std::uint32_t>(shared.Int(1));
  }
  return groups;
}

// The query sorts by hash, so images of one diskette come one after another and a single pass can
// group them. The second sort key puts each group in order of id.
std::vector<std::vector<std::int64_t>> SameDiskette(Store& store) {
  Statement same(store.db().handle(),
                 "SELECT sector_sha1, id FROM disk WHERE sector_sha1 IS NOT NULL "
                 "ORDER BY sector_sha1, id");
  std::vector<std::vector<std::int64_t>> groups;
  Sha1 current{};
  while (same.Step()) {
    const Sha1 sha1 = ToSha1(same.Blob(0));
    // The first row always starts a group, whatever its hash, as there is none yet to join.
    if (groups.empty() || sha1 != current) groups.emplace_back();
    current = sha1;
    groups.back().push_back(same.Int(1));
  }
  // Every hash began a group of its own, so those with a single image are dropped at the end.
  std::erase_if(groups, [](const auto& group) { return group.size() < 2; });
  return groups;
}

// The date the disk's label carries: the day its last label was printed, else the day it was
// scanned; MM-DD-YYYY as the label prints it. It stays the same from one export to the next.
std::string LabelDate(Store& store, std::int64_t id) {
  Statement printed(store.db().handle(),
                    "SELECT date FROM label WHERE disk = ? ORDER BY id DESC LIMIT 1");
  printed.Bind(1, id);
  int year = 0, month = 0, day = 0;
  // A stored date counts only when all three numbers can be read from it, year first: "2027-01-04"
  // becomes "01-04-2027". Anything else falls back to the day of the scan.
  const bool was_printed =
      printed.Step() && std::sscanf(printed.Text(0).c_str(), "%d-%d-%d", &year, &month, &day) == 3;
  if (!was_printed) {
    Statement scanned(store.db().handle(), "SELECT scanned FROM disk WHERE id = ?");
    scanned.Bind(1, id);
    const std::time_t when = scanned.Step() ? static_cast<std::time_t>(scanned.Int(0)) : 0;
    std::tm local{};
    // The scan is kept as a moment in time, so the day on the label depends on the time zone of
    // the machine that runs the export.
    localtime_r(&when, &local);
    year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

// Names that differ only in case get the same key, which leaves their order to the id.
std::string SortKey(const SiteDisk& disk) { return FoldCase(disk.name); }

// "intact, 2027-01-04 12:00" and what was found.
std::optional<std::string> VerifiedText(Store& store, std::int64_t id) {
  const std::optional<Verification> audit = LastVerification(store.db(), id);
  if (!audit) return std::nullopt;
  return audit->result + ", " + LocalStamp(audit->verified) +
         (audit->detail.empty() ? "" : ": " + audit->detail);
}

// Each earlier version in a line, the newest first.
std::vector<std::string> HistoryLines(Store& store, std::int64_t id) {
  std::vector<std::string> lines;
  for (const DiskVersion& version : History(store.db(), id)) {
    std::string line = "until " + LocalStamp(version.replaced) + ": ";
    if (version.failure) {
      line += "could not be read (" + version.failure->reason + ")";
    } else {
      line += std::to_string(version.files.size()) + " files";
    }
    if (version.container) line += ", image SHA-1 " + Hex(version.container->sha1);
    // Putting each line in front turns round the order in which History() gives the versions.
    lines.insert(lines.begin(), line);
  }
  return lines;
}

}  // namespace

// Fills everything the summary holds except dat_sets, which needs the whole model and is left to
// MarkDatSets.
SiteDisk SummaryOf(Store& store, std::int64_t id, const DiskRecord& record) {
  SiteDisk disk;
  disk.id = id;
  disk.image = record.image;
  disk.member = record.member;
  const DiskNote note = store.Note(id);
  // The default is used only when the note has no name at all; a name that is there but empty is
  // kept as it is.
  disk.name = note.name.value_or(DefaultDiskName(record));
  disk.comment1 = note.comment1.value_or("");
  disk.comment2 = note.comment2.value_or("");
  disk.label_date = LabelDate(store, id);
  const std::vector<std::string> paths = EntryPaths(record);
  for (const FileRecord& file : record.files) {
    if (file.deleted || !IsPlainFile(file)) continue;
    ++disk.files;
    disk.bytes += file.size;
  }
  // This loop goes by index because `paths` runs in step with record.files. It skips the same
  // entries as the count above, so disk.files and the size of disk.paths agree; change both tests
  // together.
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const FileRecord& file = record.files[i];
    if (file.deleted || !IsPlainFile(file)) continue;
    // A file with a long name reads "\DOCS\LETTER~1.TXT (Letter home.txt)", so a search finds it
    // by either name.
    disk.paths.push_back(file.long_name.empty() ? paths[i]
                                                : paths[i] + " (" + file.long_name + ")");
  }
  Shelf shelf = ShelfOf(store.db(), id);
  disk.location = shelf.location.value_or("");
  disk.tags = std::move(shelf.tags);
  disk.verified = VerifiedText(store, id);
  disk.history = HistoryLines(store, id);
  disk.free_bytes = record.free_bytes;
  disk.failure = record.failure;
  disk.sector_sha1 = record.sector_sha1;
  return disk;
}

// Works through by_id, so it has to run after ReadSiteModel. It appends to dat_sets, and a second
// run with the same sets would list them twice.
void MarkDatSets(Database& db, const std::vector<Dat>& dats, SiteModel& model) {
  for (const Dat& dat : dats) {
    for (const DatSet& set : dat.sets) {
      std::size_t wanted = 0;
      std::map<std::int64_t, std::set<std::size_t>> held;  // disk -> the roms it holds
      for (std::size_t i = 0; i < set.roms.size(); ++i) {
        const RomMatch match = MatchRom(db, set.roms[i]);
        if (match.state == RomState::kNoDump) continue;
        // Roms with no dump are left out of the total, but roms that no disk matches are counted.
        // In a set of five with one not dumped, a disk that holds two gets "(2 of 4 roms)". A disk
        // with two copies of one rom counts it once, as `held` keeps the roms' positions in a set.
        ++wanted;
        if (match.state != RomState::kMatched) continue;
        for (const Holder& holder : match.holders) held[holder.disk].insert(i);
      }
      for (const auto& [disk, roms] : held) {
        auto at = model.by_id.find(disk);
        // A holder that is not in the model has no card to mark and is passed over.
        if (at == model.by_id.end()) continue;
        std::string text = dat.name + ": " + set.name;
        if (roms.size() < wanted) {
          text += " (" + std::to_string(roms.size()) + " of " + std::to_string(wanted) + " roms)";
        }
        model.disks[at->second].dat_sets.push_back(text);
      }
    }
  }
}

SiteModel ReadSiteModel(Store& store,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
  SiteModel model;
  model.copies = CopyGroups(store);
  model.same_diskette = SameDiskette(store);
  const std::vector<DiskSummary> all = store.AllDisks();
  for (const DiskSummary& summary : all) {
    const DiskRecord record = store.Load(summary.id);
    model.disks.push_back(SummaryOf(store, summary.id, record));
    // This reference is good only until the next push_back, which may move the vector's elements,
    // so it must not be kept beyond this turn of the loop.
    const SiteDisk& disk = model.disks.back();
    model.files += disk.files;
    model.bytes += disk.bytes;
    if (disk.failure) ++model.unreadable;
    if (!model.copies.empty()) {
      const std::vector<std::string> paths = EntryPaths(record);
      for (std::size_t i = 0; i < record.files.size(); ++i) {
        const FileRecord& file = record.files[i];
        if (!file.hashes || file.deleted || !IsPlainFile(file)) continue;
        // Looked up with find() and not [], which would make a new group for every file that has
        // no copy elsewhere.
        auto group = model.copies.find(file.hashes->sha1);
        if (group != model.copies.end()) group->second.places.push_back({summary.id, paths[i]});
      }
    }
    // Called once after each disk, and not at all for an empty catalogue. It must hold a function,
    // since calling an empty std::function throws.
    progress(model.disks.size(), all.size());
  }
  std::stable_sort(model.disks.begin(), model.disks.end(),
                   [](const SiteDisk& a, const SiteDisk& b) {
                     return std::make_tuple(SortKey(a), a.id) < std::make_tuple(SortKey(b), b.id);
                   });
  // Made only after the sort, which moves the disks about. Disk() finds nothing before this, and
  // anything that reorders or removes disks later has to build the positions again.
  for (std::size_t i = 0; i < model.disks.size(); ++i) model.by_id[model.disks[i].id] = i;
  return model;
}

}  // namespace catalogue
