// show: what the catalogue holds of one disk, and its listing.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/history.h"
#include "collection/names.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/dir_listing.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

// Makes one line of the report: the name padded to 14 columns, so "disk" is followed by ten
// spaces, then the value. The value goes through TerminalText here, so Facts and HistoryFacts can
// pass on text from a disk or a note as it was stored.
std::string Fact(const char* name, const std::string& value) {
  char head[32];
  std::snprintf(head, sizeof head, "%-14s", name);
  return std::string(head) + quorvent::TerminalText(value) + "\n";
}

// Builds the report from the disk's own record, then the user's note. A fact that was not recorded
// gives no line at all, so a disk that could not be read still shows whatever is known of it.
std::string Facts(std::int64_t id, const DiskRecord& disk, const DiskNote& note) {
  std::string text = Fact("disk", std::to_string(id));
  text += Fact("image", disk.image);
  if (!disk.member.empty()) text += Fact("inside", disk.member);
  text += Fact("kind", disk.kind + (disk.format.empty() ? "" : ", " + disk.format));
  if (disk.failure) text += Fact("not read", disk.failure->message + ": " + disk.failure->reason);
  if (disk.root_label) text += Fact("label", LabelText(disk.root_label));
  if (disk.boot_label) text += Fact("boot label", LabelText(disk.boot_label));
  if (disk.serial) {
    char serial[16];
    // The high 16 bits come first, each half padded to four digits: 0x1A2B003C prints as
    // 1A2B-003C.
    std::snprintf(serial, sizeof serial, "%04X-%04X", *disk.serial >> 16, *disk.serial & 0xFFFF);
    text += Fact("serial", serial);
  }
  if (!disk.oem.empty()) text += Fact("OEM name", Cp437ToUtf8(disk.oem));
  if (disk.media) {
    char media[8];
    std::snprintf(media, sizeof media, "%02X", *disk.media);
    text += Fact("media byte", media);
  }
  if (disk.total_sectors) {
    text += Fact("geometry", std::to_string(disk.total_sectors) + " sectors of " +
                                 std::to_string(disk.bytes_per_sector) + " bytes, " +
                                 std::to_string(disk.sectors_per_track) + " a track, " +
                                 std::to_string(disk.heads) + " sides, " +
                                 std::to_string(disk.sectors_per_cluster) + " a cluster");
  }
  // Free space and the count of entries are left out for a failed disk, where a figure would pass
  // for something read from it.
  if (!disk.failure) text += Fact("free", Grouped(disk.free_bytes) + " bytes");
  std::size_t files = 0, deleted = 0;
  // The conditional yields one of the two counters itself, so each record adds to exactly one:
  // five records with two deleted print as "3 and 2 deleted".
  for (const FileRecord& file : disk.files) (file.deleted ? deleted : files) += 1;
  if (!disk.failure) {
    text += Fact("entries", std::to_string(files) +
                                (deleted ? " and " + std::to_string(deleted) + " deleted" : ""));
  }
  if (disk.container) {
    // A member's own size; its archive's is the archive file's.
    text += Fact(
        "size",
        Grouped(static_cast<std::uint64_t>(disk.member_size.value_or(disk.file_size))) + " bytes");
    text += Fact("crc32", HexCrc(disk.container->crc32));
    text += Fact("md5", Hex(disk.container->md5));
    text += Fact("sha1", Hex(disk.container->sha1));
  }
  if (disk.sector_sha1) text += Fact("sector sha1", Hex(*disk.sector_sha1));
  if (note.name) text += Fact("name", *note.name);
  if (note.comment1) text += Fact("comment 1", *note.comment1);
  if (note.comment2) text += Fact("comment 2", *note.comment2);
  return text;
}

/// What the catalogue kept of the disk's earlier versions, and its last audit.
std::string ShelfFacts(const Shelf& shelf) {
  std::string text;
  if (shelf.location) text += Fact("location", quorvent::TerminalText(*shelf.location));
  if (!shelf.tags.empty()) text += Fact("tags", quorvent::TerminalText(TagList(shelf.tags)));
  return text;
}

/// The long names of the entries of `folder` that have one, after its listing (which names
/// them by their 8.3 names alone, as DIR does).
std::string LongNames(const DiskRecord& disk, int folder) {
  std::string text;
  for (const FileRecord& file : disk.files) {
    // Only entries directly in the folder pass, as in the listing above them; those of its
    // subfolders have another parent.
    if (file.parent != folder || file.deleted || file.long_name.empty()) continue;
    char name[16];
    // Twelve columns hold a full 8.3 name: eight characters, the dot and three more. README.TXT,
    // at ten, gets two spaces.
    std::snprintf(name, sizeof name, "%-12s", DisplayName(file.name, false).c_str());
    text += std::string("  ") + name + "  " + quorvent::TerminalText(file.long_name) + "\n";
  }
  // The heading is added only once there is a line to go under it, so a folder without long names
  // prints nothing here.
  return text.empty() ? text : "\nLong names:\n" + text;
}

/// What the catalogue kept of the disk's earlier versions (each with what changed from it to the
/// next, or to `disk` as it is now), and its last audit.
std::string HistoryFacts(Store& store, std::int64_t id, const DiskRecord& disk) {
  std::string text;
  if (std::optional<Verification> audit = LastVerification(store.db(), id)) {
    text += Fact("verified", LocalStamp(audit->verified) + ", " + audit->result +
                                 (audit->detail.empty() ? "" : ": " + audit->detail));
  }
  const std::vector<DiskVersion> history = History(store.db(), id);
  for (std::size_t i = 0; i < history.size(); ++i) {
    const DiskVersion& version = history[i];
    std::string what = "replaced " + LocalStamp(version.replaced) + ": ";
    // An unread version gives its reason in place of a file count and changes; the hashes below
    // are added either way when they were kept.
    if (version.failure) {
      what += "not read (" + version.failure->reason + ")";
    } else {
      // With three versions kept, 0 is compared with 1, 1 with 2, and 2 with the disk as it is
      // now. The bound on i + 1 keeps the last one from reading past the end. An empty result
      // drops the "then" part.
      std::string changes =
          FileChanges(version.files, i + 1 < history.size() ? history[i + 1].files : FilesOf(disk));
      what += std::to_string(version.files.size()) +
              (version.files.size() == 1 ? " file" : " files") +
              (changes.empty() ? "" : " (then " + changes + ")");
    }
    if (version.container) what += ", sha1 " + Hex(version.container->sha1);
    if (version.sector_sha1) what += ", sector sha1 " + Hex(*version.sector_sha1);
    text += Fact("history", what);
  }
  return text;
}

}  // namespace

// Resolves the disk and checks PATH before printing anything, so a wrong argument throws with no
// half report on the output. The catalogue is opened for reading only. Facts, listing and long
// names go to standard output, failures and "File not found" to standard error.
int RunShowCommand(CommandContext& context) {
  bool listing_only = context.arguments.Flag("--listing");
  std::vector<std::string> operands = context.arguments.Operands();
  if (operands.empty() || operands.size() > 2) throw UsageError("show needs one DISK [PATH]");
  Store store(CataloguePath(context.catalogue), Access::kRead);
  DiskSummary summary = store.ResolveOne(operands[0]);
  DiskRecord disk = store.Load(summary.id);
  // -1 is the folder used when no PATH is given, and it is compared with each entry's parent. The
  // optional is there for FindFolder, which gives nothing for an unknown path.
  std::optional<int> folder = -1;
  // PATH is not looked up on a disk that could not be read, so the user gets the reason for the
  // failure and not a complaint about the folder.
  if (operands.size() == 2 && !disk.failure) {
    folder = FindFolder(disk, operands[1]);
    if (!folder) {
      throw StoreError("disk " + std::to_string(summary.id) + " has no folder " +
                       quorvent::TerminalText(operands[1]));
    }
  }
  if (!listing_only) {
    Print(Facts(summary.id, disk, store.Note(summary.id)) +
          ShelfFacts(ShelfOf(store.db(), summary.id)) + HistoryFacts(store, summary.id, disk) +
          "\n");
  }
  if (disk.failure) {
    // As DIR says it: the message, then the reason.
    std::fprintf(stderr, "%s\n", quorvent::TerminalText(disk.failure->message).c_str());
    for (const std::string& line :
         drives::ReasonLines(quorvent::TerminalText(disk.failure->reason))) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    // With --listing the listing was all that was asked for, so its absence is status 1; otherwise
    // the facts have been printed and the command succeeded. Returning here also keeps a failed
    // disk from reaching the listing.
    return listing_only ? 1 : 0;
  }
  Print(DirListing(disk, *folder));
  // An empty folder still gets its listing, and the status stays 0.
  if (drives::CountListed(FolderOf(disk, *folder)) == 0) std::fprintf(stderr, "File not found\n");
  // Left out under --listing, which keeps standard output to the listing alone.
  if (!listing_only) Print(LongNames(disk, *folder));
  return 0;
}

}  // namespace catalogue
