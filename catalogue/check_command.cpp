// check DAT...: the catalogue against reference DATs, as a collector checks a set. For every set
// of every DAT: complete, partial (with the roms it lacks) or missing, and for each rom held the
// disk that holds it and how (its container, its sectors, or a file on it); then the disks that
// no set names and a line of counts. --json gives the same as one JSON document; --fixdat FILE
// writes a Logiqx DAT of only what is missing, for a DAT manager to fetch.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/exports/export_rows.h"
#include "catalogue/exports/xml_out.h"
#include "collection/dat_file.h"
#include "collection/dat_match.h"
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "process/io.h"
#include "process/owned_fd.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::JsonString;

enum class SetState { kComplete, kPartial, kMissing };

const char* SetStateName(SetState state) {
  return state == SetState::kComplete  ? "complete"
         : state == SetState::kPartial ? "partial"
                                       : "missing";
}

// The switch has no default case, so a compiler that checks enum switches can point out a RomState
// added without a name here. The text report skips nodump roms, so "nodump" appears in the JSON
// alone.
const char* RomStateName(RomState state) {
  switch (state) {
    case RomState::kMatched:
      return "matched";
    case RomState::kMismatch:
      return "mismatch";
    case RomState::kMissing:
      return "missing";
    case RomState::kNoDump:
      return "nodump";
  }
  return "";
}

// `set` points into the DATs that RunCheckCommand holds, which must outlive the result. `roms`
// runs parallel to `set->roms`, nodump entries included: the report and fixdat code pairs the two
// by index.
struct SetResult {
  const DatSet* set = nullptr;
  SetState state = SetState::kMissing;
  std::vector<RomMatch> roms;  ///< in the set's order
};

// Totals over all DATs of one run. `sets` is the sum of complete, partial and missing_sets, and
// `roms` the sum of matched, mismatched and missing_roms; nodump roms are in none of them.
struct Counts {
  std::size_t sets = 0, complete = 0, partial = 0, missing_sets = 0;
  std::size_t roms = 0, matched = 0, mismatched = 0, missing_roms = 0;
};

/// A set against the catalogue. A nodump rom can never be had: it counts for nothing.
SetResult CheckSet(Database& db, const DatSet& set, std::set<std::int64_t>& named, Counts& counts) {
  SetResult result{&set, SetState::kMissing, {}};
  std::size_t wanted = 0, held = 0;
  for (const DatRom& rom : set.roms) {
    // The match is stored before the nodump test below, because skipping an entry would shift the
    // later ones away from their roms in the set.
    RomMatch& match = result.roms.emplace_back(MatchRom(db, rom));
    if (match.state == RomState::kNoDump) continue;
    ++wanted;
    ++counts.roms;
    if (match.state == RomState::kMatched) {
      ++held;
      ++counts.matched;
      // Each holder is named, not just the first, so a second disk with the same rom is not
      // reported as being in no set. The holders of a mismatch are not named.
      for (const Holder& holder : match.holders) named.insert(holder.disk);
    } else {
      ++(match.state == RomState::kMismatch ? counts.mismatched : counts.missing_roms);
    }
  }
  // With three roms of which one is nodump, wanted is 2: held 2 gives complete, 1 partial and 0
  // missing. A mismatch is not held, so a set with nothing but mismatches is missing. Testing for
  // equality first makes a set with nothing wanted (0 of 0) complete.
  result.state = held == wanted ? SetState::kComplete
                 : held > 0     ? SetState::kPartial
                                : SetState::kMissing;
  ++counts.sets;
  ++(result.state == SetState::kComplete  ? counts.complete
     : result.state == SetState::kPartial ? counts.partial
                                          : counts.missing_sets);
  return result;
}

/// The disks by id, as the report names them.
class Places {
 public:
  // Loads the disk summaries once, so that naming a holder's disk needs no further query. The
  // store is kept by reference for looking up file paths and must outlive this object.
  explicit Places(Store& store) : store_(store) {
    for (const DiskSummary& disk : store.AllDisks()) disks_[disk.id] = disk;
  }
  std::string Of(const Holder& holder) {
    auto disk = disks_.find(holder.disk);
    std::string place =
        disk == disks_.end() ? "" : DiskPlace(disk->second.image, disk->second.member);
    // `entry` is read for a file holder alone; for the other kinds the place is just the disk's,
    // or empty when the id is not in the map.
    if (holder.via == Via::kFile) place += " " + EntryPath(store_, holder.entry);
    return place;
  }
  const std::map<std::int64_t, DiskSummary>& disks() const { return disks_; }

 private:
  Store& store_;
  std::map<std::int64_t, DiskSummary> disks_;
};

// For the text report, where names come from DATs, images and the command line. The JSON report
// passes the same names through JsonString instead, so text from here must not go into it.
std::string Terminal(const std::string& text) { return quorvent::TerminalText(text); }

std::string HolderText(Places& places, const Holder& holder) {
  return "disk " + std::to_string(holder.disk) + " " + Terminal(places.Of(holder)) + " (" +
         ViaName(holder.via) + ")";
}

std::string SetText(Places& places, const SetResult& result) {
  // The state is padded to ten columns, as wide as the "dat       " and "in no set " that start
  // other lines, so the names line up. The longest state has eight letters, so 16 bytes hold the
  // padded text and its terminator.
  char head[16];
  std::snprintf(head, sizeof head, "%-10s", SetStateName(result.state));
  std::string text = head + Terminal(result.set->name) + "\n";
  for (std::size_t i = 0; i < result.roms.size(); ++i) {
    const RomMatch& match = result.roms[i];
    // A set not held at all is one line, unless something holds a rom of it wrongly.
    if (match.state == RomState::kNoDump) continue;
    if (result.state == SetState::kMissing && match.state != RomState::kMismatch) continue;
    text += "  " + Terminal(result.set->roms[i].name) + ": ";
    if (match.state == RomState::kMatched) {
      for (std::size_t h = 0; h < match.holders.size(); ++h) {
        text += (h ? ", " : "") + HolderText(places, match.holders[h]);
      }
    } else if (match.state == RomState::kMismatch) {
      // One holder is enough to explain a mismatch here, while the JSON lists them all. front()
      // needs a mismatch to come with at least one holder.
      text += "mismatch: " + match.why + " (" + HolderText(places, match.holders.front()) + ")";
    } else {
      text += "missing";
    }
    text += "\n";
  }
  return text;
}

// Fuller than SetText: it lists the roms of a missing set and the nodump ones too, so a reader of
// the JSON sees the whole set.
std::string SetJson(Places& places, const SetResult& result) {
  std::string json = "{\"name\":" + JsonString(result.set->name) + ",\"status\":\"" +
                     SetStateName(result.state) + "\",\"roms\":[";
  for (std::size_t i = 0; i < result.roms.size(); ++i) {
    const RomMatch& match = result.roms[i];
    json += std::string(i ? "," : "") + "{\"name\":" + JsonString(result.set->roms[i].name) +
            ",\"status\":\"" + RomStateName(match.state) + "\"";
    if (!match.why.empty()) json += ",\"why\":" + JsonString(match.why);
    json += ",\"disks\":[";
    for (std::size_t h = 0; h < match.holders.size(); ++h) {
      const Holder& holder = match.holders[h];
      json += std::string(h ? "," : "") + "{\"disk\":" + std::to_string(holder.disk) +
              ",\"place\":" + JsonString(places.Of(holder)) + ",\"via\":\"" + ViaName(holder.via) +
              "\"}";
    }
    json += "]}";
  }
  return json + "]}";
}

std::string CountsText(const Counts& c, std::size_t unnamed) {
  return std::to_string(c.sets) + " sets: " + std::to_string(c.complete) + " complete, " +
         std::to_string(c.partial) + " partial, " + std::to_string(c.missing_sets) + " missing; " +
         std::to_string(c.roms) + " roms: " + std::to_string(c.matched) + " matched, " +
         std::to_string(c.mismatched) + " mismatched, " + std::to_string(c.missing_roms) +
         " missing; " + std::to_string(unnamed) + (unnamed == 1 ? " disk" : " disks") +
         " in no set\n";
}

// "missing" counts sets and "missing_roms" counts roms; the other rom counts have no such suffix.
std::string CountsJson(const Counts& c, std::size_t unnamed) {
  return "{\"sets\":" + std::to_string(c.sets) + ",\"complete\":" + std::to_string(c.complete) +
         ",\"partial\":" + std::to_string(c.partial) +
         ",\"missing\":" + std::to_string(c.missing_sets) + ",\"roms\":" + std::to_string(c.roms) +
         ",\"matched\":" + std::to_string(c.matched) +
         ",\"mismatched\":" + std::to_string(c.mismatched) +
         ",\"missing_roms\":" + std::to_string(c.missing_roms) +
         ",\"disks_in_no_set\":" + std::to_string(unnamed) + "}";
}

/// The fixdat: every set not complete, with only the roms it lacks (a mismatched one is lacked).
void AddToFixdat(XmlOut& xml, const SetResult& result) {
  // A set that gets past this test has at least one wanted rom that was not matched. The loop
  // below leaves out its matched and nodump roms.
  if (result.state == SetState::kComplete) return;
  xml.Open("game");
  xml.Attribute("name", result.set->name);
  xml.Element("description",
              result.set->description.empty() ? result.set->name : result.set->description);
  for (std::size_t i = 0; i < result.roms.size(); ++i) {
    const RomState state = result.roms[i].state;
    if (state != RomState::kMissing && state != RomState::kMismatch) continue;
    const DatRom& rom = result.set->roms[i];
    xml.Open("rom");
    xml.Attribute("name", rom.name);
    // A DAT may leave out the size or any of the hashes; what it did not give is not written,
    // rather than written as zero or empty.
    if (rom.size) xml.Attribute("size", std::to_string(*rom.size));
    if (rom.crc32) xml.Attribute("crc", HexCrc(*rom.crc32));
    if (rom.md5) xml.Attribute("md5", Hex(*rom.md5));
    if (rom.sha1) xml.Attribute("sha1", Hex(*rom.sha1));
    xml.Close();
  }
  xml.Close();
}

/// Writes `bytes` to `path` whole or not at all: into a file beside it, renamed over it at the
/// end, so that a failure leaves what was there.
void WriteWhole(const std::string& path, const std::string& bytes) {
  std::filesystem::path target(path);
  std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  // The scratch file lies in the target's own folder because rename cannot cross file systems.
  // mkstemp replaces the X's in this string, which then holds the real name for the rename and the
  // unlink.
  std::string scratch = folder + "/." + target.filename().string() + ".XXXXXX";
  process::OwnedFd fd(mkstemp(scratch.data()));
  if (!fd.valid()) throw StoreError(path + ": " + std::strerror(errno));
  // mkstemp creates the file readable by its owner alone; the fixdat is given the usual 0644
  // before it takes its final name.
  bool good = fchmod(fd.get(), 0644) == 0 && process::WriteAll(fd.get(), bytes);
  // Saved before Close, which could overwrite the reason a write failed.
  const int error = errno;
  // Close comes first in the condition so that it runs even after a failed write, and its own
  // failure also prevents the rename.
  good = fd.Close() && good;
  if (!good || std::rename(scratch.c_str(), path.c_str()) != 0) {
    const int why = good ? errno : error;
    unlink(scratch.c_str());
    throw StoreError(path + ": " + std::strerror(why));
  }
}

}  // namespace

int RunCheckCommand(CommandContext& context) {
  const bool json = context.arguments.Flag("--json");
  std::optional<std::string> fixdat_path = context.arguments.Value("--fixdat");
  std::vector<std::string> files = context.arguments.Operands();
  if (files.empty()) throw UsageError("check needs a DAT");
  // An empty FILE arrives as a present but empty string, so it is refused here, before any DAT is
  // read or line printed.
  if (fixdat_path && fixdat_path->empty()) throw UsageError("--fixdat needs a FILE");
  // Every DAT is read before anything is said: a damaged one is refused whole.
  std::vector<Dat> dats;
  for (const std::string& file : files) {
    try {
      dats.push_back(ReadDatFile(file));
    } catch (const DatError& error) {
      throw StoreError(error.what());
    }
  }
  Store store(CataloguePath(context.catalogue), Access::kRead);
  Places places(store);
  // Shared by all the DATs: a disk matched in any one of them is not listed as in no set, so that
  // list has to wait until the loop is done.
  std::set<std::int64_t> named;
  Counts counts;
  std::string fixdat;
  // The fixdat is gathered in memory whether or not it was asked for, and reaches the disk only at
  // the end. `fixdat` is declared before `fix`, whose callback appends to it by reference.
  XmlOut fix([&](const std::string& bytes) { fixdat += bytes; });
  StartDat(fix, "fixdat", "What the catalogue lacks of " + dats.front().name);
  if (json) Print("{\"dats\":[");
  for (std::size_t d = 0; d < dats.size(); ++d) {
    const Dat& dat = dats[d];
    Print(json ? std::string(d ? "," : "") + "{\"name\":" + JsonString(dat.name) +
                     ",\"file\":" + JsonString(files[d]) + ",\"sets\":["
               : "dat       " + Terminal(dat.name) + " (" + Terminal(files[d]) + ")\n");
    for (std::size_t s = 0; s < dat.sets.size(); ++s) {
      SetResult result = CheckSet(store.db(), dat.sets[s], named, counts);
      Print(json ? std::string(s ? "," : "") + SetJson(places, result) : SetText(places, result));
      AddToFixdat(fix, result);
      fix.Flush();
    }
    if (json) Print("]}");
  }
  std::vector<Holder> unnamed;
  for (const auto& [id, disk] : places.disks()) {
    // A Holder is made just so that Places can name the disk. Via::kContainer keeps Of from
    // looking up the entry, so the 0 is never used. The map is ordered by id, and so is the list.
    if (!named.count(id)) unnamed.push_back({id, Via::kContainer, 0});
  }
  std::string tail = json ? "],\"disks_in_no_set\":[" : "";
  for (std::size_t i = 0; i < unnamed.size(); ++i) {
    tail += json ? std::string(i ? "," : "") + "{\"disk\":" + std::to_string(unnamed[i].disk) +
                       ",\"place\":" + JsonString(places.Of(unnamed[i])) + "}"
                 : "in no set disk " + std::to_string(unnamed[i].disk) + " " +
                       Terminal(places.Of(unnamed[i])) + "\n";
  }
  tail += json ? "],\"summary\":" + CountsJson(counts, unnamed.size()) + "}\n"
               : CountsText(counts, unnamed.size());
  Print(tail);
  // Written after the whole report is out, so a failure here still leaves the report printed. When
  // nothing is lacking, the file is written all the same, without any game in it.
  if (fixdat_path) {
    fix.Close();
    fix.End();
    WriteWhole(*fixdat_path, fixdat);
  }
  // Status 0 means that every set is complete, which also holds when the DATs contain no sets.
  // Disks in no set do not affect it.
  return counts.complete == counts.sets && counts.mismatched == 0 ? 0 : 1;
}

}  // namespace catalogue
