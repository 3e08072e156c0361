/*
 * Picks entries of a disk by pattern and copies them into a folder of the host. ChooseEntries()
 * gives one flag for each volume entry, and Extractor::Take() walks the same entries with those
 * flags, making folders, writing and hashing files, and setting times at the end. Both walks rely
 * on a folder's entry coming before the entries it holds. Problems with single files are printed
 * and counted rather than thrown, and Finish() turns the counts into the summary and exit status,
 * so it is called after the last Take().
 */
#include "catalogue/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "catalogue/commands.h"
#include "catalogue/host_names.h"
#include "collection/disk_record.h"
#include "collection/dos_wildcard.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/sqlite_db.h"
#include "drives/disk.h"
#include "drives/drive.h"
#include "drives/drive_table.h"
#include "drives/volume.h"
#include "process/io.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

/// The two names an entry is matched by, folded as patterns are.
struct EntryNames {
  std::string short_key;
  std::string long_key;  // empty when it has no long name
};

EntryNames NamesOf(const drives::VolumeEntry& entry) {
  std::array<std::uint8_t, 11> stored = entry.stored_name;
  // FAT stores a leading 0xE5 as 0x05, because 0xE5 in that place marks a deleted entry; the real
  // character is put back before matching.
  if (stored[0] == 0x05) stored[0] = 0xE5;
  return {SearchKey(stored, false), FoldCase(entry.long_name)};
}

/// Whether the folded pattern part `part` matches either name: as a DOS wildcard when it holds
/// one, else as the whole name.
bool PartMatches(const std::string& part, const EntryNames& names) {
  if (part.find_first_of("*?") == std::string::npos) {
    // The test for an empty long name keeps a missing one from counting as a name, here and below,
    // where "*" could otherwise match it.
    return part == names.short_key || (!names.long_key.empty() && part == names.long_key);
  }
  DosWildcard wildcard(part);
  return wildcard.Matches(names.short_key) ||
         (!names.long_key.empty() && wildcard.Matches(names.long_key));
}

/// A pattern taken apart: the parts of a path from the root, or one name matched at any depth.
struct Pattern {
  std::vector<std::string> parts;  // folded
  bool from_root = false;
  bool matched = false;
};

Pattern ParsePattern(const std::string& text) {
  Pattern pattern;
  // One slash anywhere is enough: "\A.TXT" is tied to the root, while "A.TXT" is looked for in
  // every folder.
  pattern.from_root = text.find_first_of("\\/") != std::string::npos;
  // Text that cannot be parsed leaves `parts` empty, which matches no entry, so ChooseEntries()
  // reports the pattern as unmatched.
  if (std::optional<drives::DosPath> path = drives::ParseDosPath(text)) {
    for (const std::string& part : path->parts) pattern.parts.push_back(FoldCase(part));
  }
  return pattern;
}

/// A DOS date and time as the host's time (the DOS clock keeps local time); nothing for an
/// entry without a date.
std::optional<struct timespec> HostTime(std::uint16_t dos_date, std::uint16_t dos_time) {
  if (dos_date == 0) return std::nullopt;
  struct tm local {};
  // The date packs years since 1980, month and day as 7, 4 and 5 bits. For 0x1B8A they are 13, 12
  // and 10: tm_year 93, tm_mon 11 and tm_mday 10, which is 10 December 1993.
  local.tm_year = 80 + (dos_date >> 9);
  local.tm_mon = ((dos_date >> 5) & 15) - 1;
  local.tm_mday = dos_date & 31;
  local.tm_hour = dos_time >> 11;
  local.tm_min = (dos_time >> 5) & 63;
  // DOS keeps seconds in steps of two, so a stored 29 means 58.
  local.tm_sec = (dos_time & 31) * 2;
  // A negative value lets mktime work out whether summer time applied on that date.
  local.tm_isdst = -1;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return timespec{seconds, 0};
}

void SetTime(int folder, const char* name, const drives::VolumeEntry& entry) {
  if (std::optional<struct timespec> when = HostTime(entry.dos_date, entry.dos_time)) {
    const struct timespec times[2] = {*when, *when};
    // The same moment is set as access and modification time; a link of that name would get the
    // time itself, not its target.
    utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW);
  }
}

/// Whether `recorded` is the record of `entry`: the same 8.3 name, size, date and place.
bool IsRecordOf(const FileRecord& recorded, const drives::VolumeEntry& entry) {
  std::array<std::uint8_t, 11> stored = entry.stored_name;
  // The record's name is compared with 0xE5 restored, as NamesOf() does for matching.
  if (stored[0] == 0x05) stored[0] = 0xE5;
  return !recorded.deleted && recorded.name == stored && recorded.size == entry.size &&
         recorded.dos_date == entry.dos_date && recorded.dos_time == entry.dos_time &&
         recorded.attributes == entry.attributes;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

/// Says on standard error that `shown` could not be written, and the system's reason `error`.
void SayWhy(const std::string& shown, int error) {
  std::fprintf(stderr, "%s: %s\n", quorvent::TerminalText(shown).c_str(), std::strerror(error));
}

}  // namespace

std::vector<bool> ChooseEntries(const drives::Volume& volume,
                                const std::vector<std::string>& patterns,
                                std::vector<std::string>& unmatched) {
  std::vector<bool> chosen(volume.entries.size(), patterns.empty());
  if (patterns.empty()) return chosen;
  std::vector<Pattern> parsed;
  for (const std::string& text : patterns) parsed.push_back(ParsePattern(text));
  // Each folder's names from the root, and whether it was chosen; its entries come after it.
  std::map<std::string, std::vector<EntryNames>> chains{{"\\", {}}};
  // The root starts as not chosen, so an entry directly in it is taken only when a pattern matches
  // it.
  std::map<std::string, bool> chosen_folders{{"\\", false}};
  for (std::size_t i = 0; i < volume.entries.size(); ++i) {
    const drives::VolumeEntry& entry = volume.entries[i];
    std::vector<EntryNames> chain = chains[entry.directory];
    chain.push_back(NamesOf(entry));
    // A chosen folder passes its flag to each entry below it, at any depth, because a subfolder
    // stores the flag it inherited.
    bool take = chosen_folders[entry.directory];
    // The loop goes on after a match, since each pattern needs its own `matched` mark even when
    // the entry is already taken.
    for (Pattern& pattern : parsed) {
      bool matches = false;
      if (!pattern.from_root) {
        matches = pattern.parts.size() == 1 && PartMatches(pattern.parts[0], chain.back());
      } else if (pattern.parts.size() == chain.size()) {
        matches = true;
        for (std::size_t k = 0; matches && k < chain.size(); ++k) {
          matches = PartMatches(pattern.parts[k], chain[k]);
        }
      }
      pattern.matched = pattern.matched || matches;
      take = take || matches;
    }
    chosen[i] = take;
    if (entry.attributes & drives::kDirectory) {
      chains[entry.path] = std::move(chain);
      chosen_folders[entry.path] = take;
    }
  }
  for (std::size_t k = 0; k < parsed.size(); ++k) {
    // parsed[k] was made from patterns[k], so the user's own spelling is reported, not the folded
    // one.
    if (!parsed[k].matched) unmatched.push_back(patterns[k]);
  }
  return chosen;
}

Extractor::Extractor(const std::string& folder, bool force) : folder_(folder), force_(force) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw StoreError("cannot make the folder " + folder + ": " + error.message());
  // An O_PATH descriptor serves only as a starting point for the *at() calls; the folder cannot be
  // listed through it.
  root_.Reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_.valid()) throw StoreError(folder + ": " + std::strerror(errno));
}

// Gives a descriptor that the caller owns, or -1 with errno set. For "A/B" it makes and opens A in
// the root, then B in A; an empty `relative` gives the root.
int Extractor::Folder(const std::string& relative) {
  // Each part is made and opened in the one before it, never through a link.
  process::OwnedFd below;  // the part reached last, once it is below the root
  std::size_t start = 0;
  while (start < relative.size()) {
    const int at = below.valid() ? below.get() : root_.get();
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    // EEXIST is no failure yet: the name may be a folder made earlier, and the openat below
    // refuses it if it is a file or a link.
    if (mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    const int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    below.Reset(next);
    start = end + 1;
  }
  // The root is duplicated so that the caller can close its result without closing root_.
  return below.valid() ? below.Release() : dup(root_.get());
}

int OpenToWrite(int folder, const std::string& name, bool force, bool& kept) {
  kept = false;
  // O_EXCL makes the call create the file or fail with EEXIST, even when the name is a dangling
  // link, so a new file never lands elsewhere.
  constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = openat(folder, name.c_str(), kNew, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (!force) {
    kept = true;
    return -1;
  }
  struct stat there {};
  if (fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode)) {
    // The link itself is removed, then a new file is made with O_EXCL again: if the name is taken
    // in between, the call fails instead of writing there.
    if (unlinkat(folder, name.c_str(), 0) != 0) return -1;
    return openat(folder, name.c_str(), kNew, 0666);
  }
  // An existing file is emptied in place and keeps its permissions; without O_CREAT the call fails
  // if the file has gone meanwhile.
  return openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

int Extractor::OpenForWriting(int folder, const std::string& name, const std::string& shown) {
  bool kept = false;
  const int fd = OpenToWrite(folder, name, force_, kept);
  // `kept` is tested first, because a kept file also comes back as -1 but is not counted as
  // failed.
  if (kept) {
    std::fprintf(stderr, "%s is there already: kept (--force replaces it)\n",
                 quorvent::TerminalText(shown).c_str());
    ++kept_;
  } else if (fd < 0) {
    SayWhy(shown, errno);
    ++failed_;
  }
  return fd;
}

void Extractor::WriteFile(const drives::Disk& disk, const drives::VolumeEntry& entry,
                          const FileRecord* recorded, int folder, const std::string& name,
                          const std::string& shown) {
  process::OwnedFd out(OpenForWriting(folder, name, shown));
  if (!out.valid()) return;
  Sha1Hasher sha1;
  std::string failure;
  try {
    drives::ReadFile(disk, entry, [&](std::span<const std::uint8_t> piece) {
      sha1.Add(piece);
      // After the first failed write the later pieces are no longer written, so the reason kept is
      // that of the first failure.
      if (failure.empty() &&
          !process::WriteAll(
              out.get(),
              std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()))) {
        failure = std::strerror(errno);
      }
    });
  } catch (const drives::DriveError& error) {
    failure = std::string("cannot read it from the disk: ") + error.what();
  }
  // Some file systems report a write error only on closing, so the file counts as written only
  // once the close succeeds.
  if (failure.empty() && !out.Close()) failure = std::strerror(errno);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", quorvent::TerminalText(shown).c_str(), failure.c_str());
    // A partial file is removed, so that it cannot be taken for a whole one.
    unlinkat(folder, name.c_str(), 0);
    ++failed_;
    return;
  }
  // The time is set after the last write, which would otherwise replace it with the present.
  SetTime(folder, name.c_str(), entry);
  ++written_;
  Print(quorvent::TerminalText(shown) + "\n");
  const Sha1 made = sha1.Finish();
  if (recorded && recorded->hashes && recorded->hashes->sha1 == made) return;
  // Such a file stays in place and counts in both written_ and differed_; a missing record or hash
  // counts as a difference too.
  ++differed_;
  if (!recorded) {
    std::fprintf(stderr, "%s: %s is not on the disk as its scan recorded it (scan it again)\n",
                 quorvent::TerminalText(shown).c_str(),
                 quorvent::TerminalText(Cp437ToUtf8(entry.path)).c_str());
  } else if (!recorded->hashes) {
    std::fprintf(stderr, "%s: the catalogue has no SHA-1 of %s to check it against\n",
                 quorvent::TerminalText(shown).c_str(),
                 quorvent::TerminalText(Cp437ToUtf8(entry.path)).c_str());
  } else {
    std::fprintf(
        stderr,
        "%s: its SHA-1 %s differs from the catalogue's %s (the image changed since its scan)\n",
        quorvent::TerminalText(shown).c_str(), Hex(made).c_str(),
        Hex(recorded->hashes->sha1).c_str());
  }
}

void Extractor::Take(const drives::Disk& disk, const DiskRecord& record,
                     const std::vector<bool>& chosen, const std::string& subfolder) {
  const std::vector<drives::VolumeEntry>& entries = disk.volume.entries;
  // Each folder of the disk as a folder of the host, relative to the root; the root's is the
  // subfolder. Folders come before what they hold.
  std::map<std::string, std::string> host_folders{{"\\", SafeHostName(subfolder)}};
  // With no subfolder the root maps to "", whatever SafeHostName() makes of an empty name, and
  // Joined() then adds no slash.
  if (subfolder.empty()) host_folders["\\"].clear();
  std::map<std::string, std::size_t> folder_entries;  // a host folder's entry on the disk
  std::set<std::string> made;                         // the host folders written into
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const drives::VolumeEntry& entry = entries[i];
    const std::string relative = Joined(host_folders[entry.directory], HostName(entry));
    const bool is_folder = entry.attributes & drives::kDirectory;
    if (is_folder) {
      // Folders are noted even when not chosen, because a chosen file below one needs its host
      // path.
      host_folders[entry.path] = relative;
      folder_entries[relative] = i;
    }
    if (i >= chosen.size() || !chosen[i]) continue;
    // The path in messages, as a terminal shows outside text.
    const std::string shown =
        quorvent::TerminalText((std::filesystem::path(folder_) / relative).string());
    const std::size_t cut = relative.rfind('/');
    const std::string parent = cut == std::string::npos ? "" : relative.substr(0, cut);
    // A chosen folder is made even if nothing in it is written; for a file only its parent is
    // made.
    process::OwnedFd folder(Folder(is_folder ? relative : parent));
    if (!folder.valid()) {
      SayWhy(shown, errno);
      ++failed_;
      continue;
    }
    // Notes each folder above the entry: "A/B/X.TXT" adds "A" and "A/B". The first turn, at 0,
    // adds nothing.
    for (std::size_t at = 0; at != std::string::npos; at = relative.find('/', at + 1)) {
      if (at > 0) made.insert(relative.substr(0, at));
    }
    if (is_folder) {
      made.insert(relative);
      continue;
    }
    // The scan's record is found by position, so IsRecordOf() guards against a disk whose entries
    // have since changed or moved.
    const FileRecord* recorded =
        i < record.files.size() && IsRecordOf(record.files[i], entry) ? &record.files[i] : nullptr;
    // Without a slash `cut` is npos, and npos + 1 wraps to 0, giving the whole name.
    WriteFile(disk, entry, recorded, folder.get(), relative.substr(cut + 1), shown);
  }
  // The folders' times last, each after those inside it: writing into a folder sets its time.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    auto entry = folder_entries.find(*it);
    if (entry == folder_entries.end()) continue;  // the subfolder of a disk
    const std::size_t cut = it->rfind('/');
    process::OwnedFd parent(Folder(cut == std::string::npos ? "" : it->substr(0, cut)));
    const std::string name = cut == std::string::npos ? *it : it->substr(cut + 1);
    if (parent.valid()) SetTime(parent.get(), name.c_str(), entries[entry->second]);
  }
}

int Extractor::Finish() {
  std::fprintf(stderr, "%zu %s written to %s", written_, written_ == 1 ? "file" : "files",
               quorvent::TerminalText(folder_).c_str());
  if (kept_) std::fprintf(stderr, "; %zu kept as they were", kept_);
  if (differed_) std::fprintf(stderr, "; %zu not as the catalogue recorded them", differed_);
  if (failed_) std::fprintf(stderr, "; %zu could not be written", failed_);
  std::fprintf(stderr, "\n");
  // A kept file gives status 1 as well, since it was chosen but not written.
  return kept_ || differed_ || failed_ ? 1 : 0;
}

}  // namespace catalogue
