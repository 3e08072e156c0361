/*
 * Finds where the catalogue lies, holds its connection for a store's lifetime and reads recorded
 * disks back as keys, summaries or whole records; SetNote() is the one function here that changes
 * a row. Find() and Load() also serve Record() and Keep(), which look a disk up by its place and
 * compare what was held with what was just read. A name typed by a user goes through Resolve(),
 * which tries narrower meanings before wider ones, and ResolveOne() turns anything but a single
 * match into an error. The lists of summaries share one SELECT prefix and one row reader, so those
 * two must change together.
 */
#include "collection/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include "collection/hash_columns.h"
#include "collection/names.h"
#include "collection/schema.h"

namespace catalogue {
namespace {

// Keeps NULL apart from an empty blob: the first gives nothing, the second an empty string. The
// text is built from the blob's whole range, so a zero byte inside it does not cut it short.
std::optional<std::string> OptionalBlobText(const Statement& statement, int column) {
  if (statement.IsNull(column)) return std::nullopt;
  auto blob = statement.Blob(column);
  return std::string(blob.begin(), blob.end());
}

// Reads columns by position, so the order here must be that of kSummaryColumns.
DiskSummary ReadSummary(const Statement& statement) {
  DiskSummary summary;
  summary.id = statement.Int(0);
  summary.image = statement.Text(1);
  summary.member = statement.Text(2);
  summary.label = LabelText(OptionalBlobText(statement, 3));
  return summary;
}

// Ends in a blank because callers append their own WHERE or ORDER BY straight to it.
constexpr const char kSummaryColumns[] = "SELECT id, image, member, root_label FROM disk ";

}  // namespace

std::string CataloguePath(const std::optional<std::string>& given, bool* is_default) {
  // Cleared first, so both early returns below report a place the user chose; it is set again only
  // once neither the argument nor the variable gave one.
  if (is_default) *is_default = false;
  if (given && !given->empty()) return *given;
  if (const char* set = std::getenv("QUORVENT_CATALOGUE"); set && *set) return set;
  if (is_default) *is_default = true;
  // Only an absolute path counts: "/data" gives "/data/quorvent/catalogue.sqlite", while "data" is
  // passed over for the home folder.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    return std::string(data) + "/quorvent/catalogue.sqlite";
  }
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/quorvent/catalogue.sqlite";
}

std::string DiskPlace(const std::string& image, const std::string& member) {
  return member.empty() ? image : image + "//" + member;
}

std::string LabelText(const std::optional<std::string>& label) {
  if (!label) return {};
  std::string text = *label;
  // "GAMES" followed by six blanks has its last other byte at 4, so erasing starts at 5. With
  // blanks alone the search gives npos, and npos + 1 wraps to 0, which empties the text.
  text.erase(text.find_last_not_of(' ') + 1);
  return Cp437ToUtf8(text);
}

Store::Store(const std::string& path, Access access, bool make_folder)
    : path_(path), db_(OpenCatalogue(path, access, make_folder)) {}

// The body runs before the members are destroyed, so the connection is still open when the log is
// dealt with.
Store::~Store() { LeaveCatalogue(db_); }

std::optional<KnownDisk> Store::Find(const std::string& image, const std::string& member) {
  Loan find = db_.Prepared(
      "SELECT id, file_size, mtime_ns, crc32, md5, sha1, failure IS NOT NULL FROM disk "
      "WHERE image = ? AND member = ?");
  find->Bind(1, image).Bind(2, member);
  if (!find->Step()) return std::nullopt;
  // Filled by position, in the order KnownDisk declares its fields. The three hashes take columns
  // 3 to 5, which is why the failure flag is at 6.
  return KnownDisk{find->Int(0),         find->Int(1),      find->Int(2),
                   ReadHashes(*find, 3), find->Int(6) != 0, member};
}

std::map<std::string, std::vector<KnownDisk>> Store::AllKnown() {
  Statement all(db_.handle(),
                "SELECT id, file_size, mtime_ns, crc32, md5, sha1, failure IS NOT NULL, image, "
                "member FROM disk ORDER BY id");
  std::map<std::string, std::vector<KnownDisk>> disks;
  while (all.Step()) {
    // An image seen for the first time gets an empty list here; rows come by id, so appending
    // keeps each list in that order.
    disks[all.Text(7)].push_back(
        {all.Int(0), all.Int(1), all.Int(2), ReadHashes(all, 3), all.Int(6) != 0, all.Text(8)});
  }
  return disks;
}

// A field that is nothing reaches coalesce() as NULL and so yields the stored value; this call
// therefore cannot set a field back to NULL. An id with no row changes nothing and raises no
// error.
void Store::SetNote(std::int64_t id, const DiskNote& note) {
  Statement set(db_.handle(),
                "UPDATE disk SET name = coalesce(?, name), comment1 = coalesce(?, comment1), "
                "comment2 = coalesce(?, comment2) WHERE id = ?");
  set.Bind(1, note.name).Bind(2, note.comment1).Bind(3, note.comment2).Bind(4, id).Step();
}

DiskNote Store::Note(std::int64_t id) {
  Statement get(db_.handle(), "SELECT name, comment1, comment2 FROM disk WHERE id = ?");
  get.Bind(1, id);
  // An unknown id gives an empty note, the same as a disk without one, where Load() would throw.
  if (!get.Step()) return {};
  return {get.OptionalText(0), get.OptionalText(1), get.OptionalText(2)};
}

// Keep() compares this result with a fresh record, so a compared field that did not come back as
// it was stored would make an unchanged disk look changed and be recorded again. The numbers below
// follow the SELECT's order: a column added in the middle shifts all after it.
DiskRecord Store::Load(std::int64_t id) {
  Statement get(db_.handle(),
                "SELECT image, member, kind, format, file_size, mtime_ns, crc32, md5, sha1, "
                "sector_sha1, failure, reason, root_label, boot_label, serial, oem, media, "
                "bytes_per_sector, sectors_per_cluster, total_sectors, sectors_per_track, heads, "
                "free_bytes, sector_crc32, sector_md5, member_size FROM disk WHERE id = ?");
  get.Bind(1, id);
  if (!get.Step()) throw StoreError("there is no disk " + std::to_string(id));
  DiskRecord disk;
  disk.image = get.Text(0);
  disk.member = get.Text(1);
  disk.kind = get.Text(2);
  disk.format = get.Text(3);
  disk.file_size = get.Int(4);
  disk.mtime_ns = get.Int(5);
  disk.container = ReadHashes(get, 6);
  if (!get.IsNull(9)) disk.sector_sha1 = BlobArray<20>(get.Blob(9));
  // The failure column alone decides whether the disk counts as unread; the reason is looked at
  // only then.
  if (!get.IsNull(10)) disk.failure = ReadFailure{get.Text(10), get.Text(11)};
  disk.root_label = OptionalBlobText(get, 12);
  disk.boot_label = OptionalBlobText(get, 13);
  if (!get.IsNull(14)) disk.serial = static_cast<std::uint32_t>(get.Int(14));
  disk.oem = OptionalBlobText(get, 15).value_or("");
  if (!get.IsNull(16)) disk.media = static_cast<std::uint8_t>(get.Int(16));
  disk.bytes_per_sector = static_cast<std::uint32_t>(get.Int(17));
  disk.sectors_per_cluster = static_cast<std::uint32_t>(get.Int(18));
  disk.total_sectors = static_cast<std::uint32_t>(get.Int(19));
  disk.sectors_per_track = static_cast<std::uint32_t>(get.Int(20));
  disk.heads = static_cast<std::uint32_t>(get.Int(21));
  disk.free_bytes = static_cast<std::uint64_t>(get.Int(22));
  if (!get.IsNull(23)) disk.sector_crc32 = static_cast<std::uint32_t>(get.Int(23));
  if (!get.IsNull(24)) disk.sector_md5 = BlobArray<16>(get.Blob(24));
  disk.member_size = get.OptionalInt(25);

  Statement entries(db_.handle(),
                    "SELECT id, parent, name, attributes, size, date, time, cluster, deleted, "
                    "crc32, md5, sha1, long_name FROM entry WHERE disk = ? ORDER BY id");
  entries.Bind(1, id);
  // Maps an entry's row id to its position in disk.files, since the table links parents by row id
  // and FileRecord by position. With rows 40 and 41, the second having parent 40, the map holds 40
  // at 0 when row 41 is read, so that file gets parent 0.
  std::map<std::int64_t, int> index;
  while (entries.Step()) {
    FileRecord file;
    if (!entries.IsNull(1)) {
      auto parent = index.find(entries.Int(1));
      // Only rows already read can be found, so the order by id matters: a parent that has not
      // come yet leaves the file at -1, as if it had none.
      file.parent = parent == index.end() ? -1 : parent->second;
    }
    file.name = BlobArray<11>(entries.Blob(2));
    file.attributes = static_cast<std::uint8_t>(entries.Int(3));
    file.size = static_cast<std::uint32_t>(entries.Int(4));
    file.dos_date = static_cast<std::uint16_t>(entries.Int(5));
    file.dos_time = static_cast<std::uint16_t>(entries.Int(6));
    file.first_cluster = static_cast<std::uint32_t>(entries.Int(7));
    file.deleted = entries.Int(8) != 0;
    file.hashes = ReadHashes(entries, 9);
    // AddEntries() stores an empty long name as NULL, and this turns it back.
    file.long_name = entries.OptionalText(12).value_or("");
    // Taken before the push, when the size is still the position this file is about to get.
    index[entries.Int(0)] = static_cast<int>(disk.files.size());
    disk.files.push_back(file);
  }
  return disk;
}

std::vector<DiskSummary> Store::Resolve(std::string_view named) {
  std::string text(named);
  std::vector<DiskSummary> found;
  auto collect = [&](Statement& statement) {
    while (statement.Step()) found.push_back(ReadSummary(statement));
  };
  // At most 18 digits, which always fit a 64-bit integer, so stoll() cannot throw for range.
  // Digits that match no id go on to the steps below, so an image or a label named "360" can still
  // be found.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
      text.size() < 19) {
    Statement by_id(db_.handle(), std::string(kSummaryColumns) + "WHERE id = ?");
    by_id.Bind(1, static_cast<std::int64_t>(std::stoll(text)));
    collect(by_id);
    if (!found.empty()) return found;
  }
  std::string image = text, member;
  // "a.zip//ONE.IMG" splits into image "a.zip" and member "ONE.IMG"; without the mark the member
  // stays empty, which the query below takes as any member.
  if (std::size_t cut = text.find("//"); cut != std::string::npos) {
    image = text.substr(0, cut);
    member = text.substr(cut + 2);
  }
  std::error_code error;
  // The query compares paths as exact text, so a relative name is first made absolute and its
  // links resolved. weakly_canonical() also accepts a path whose end does not exist, so an image
  // since removed from the disk can still be named. If resolving fails the absolute form is used,
  // and if even that fails, the text as typed.
  std::filesystem::path absolute = std::filesystem::absolute(image, error);
  if (!error) {
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    image = (error ? absolute : canonical).string();
  }
  Statement by_place(db_.handle(), std::string(kSummaryColumns) +
                                       "WHERE image = ?1 AND (?2 = '' OR member = ?2) ORDER BY id");
  by_place.Bind(1, image).Bind(2, member);
  collect(by_place);
  if (!found.empty()) return found;
  // Then by the image's file name alone (or a member's name), then by label.
  Statement all(db_.handle(), std::string(kSummaryColumns) + "ORDER BY id");
  std::vector<DiskSummary> by_name, by_label;
  // Folded once for the labels only; file and member names below are compared with the text as
  // typed, case included.
  std::string wanted = FoldCase(text);
  while (all.Step()) {
    DiskSummary summary = ReadSummary(all);
    std::string file = std::filesystem::path(summary.image).filename().string();
    // A disk matching by name is not also listed by label, and a single match by name anywhere
    // makes the result leave out all label matches.
    if (text == file || (!summary.member.empty() && text == summary.member)) {
      by_name.push_back(summary);
    } else if (!summary.label.empty() && FoldCase(summary.label) == wanted) {
      by_label.push_back(summary);
    }
  }
  return by_name.empty() ? by_label : by_name;
}

DiskSummary Store::ResolveOne(std::string_view named) {
  std::vector<DiskSummary> found = Resolve(named);
  if (found.empty()) {
    throw StoreError("no disk in the catalogue is '" + std::string(named) +
                     "' (give an id, an image path, IMAGE//MEMBER, an image's file name or a "
                     "volume label)");
  }
  if (found.size() > 1) {
    std::string disks;
    for (const DiskSummary& disk : found) {
      // Each disk reads like "3 /d/a.zip//ONE.IMG (GAMES)", with a comma before all but the first,
      // so the user can copy an id or a path from the message.
      disks += (disks.empty() ? "" : ", ") + std::to_string(disk.id) + " " +
               DiskPlace(disk.image, disk.member);
      if (!disk.label.empty()) disks += " (" + disk.label + ")";
    }
    throw StoreError("'" + std::string(named) + "' names " + std::to_string(found.size()) +
                     " disks: " + disks + "; give one by its id or its path");
  }
  return found.front();
}

std::vector<DiskSummary> Store::AllDisks() {
  Statement all(db_.handle(), std::string(kSummaryColumns) + "ORDER BY id");
  std::vector<DiskSummary> disks;
  while (all.Step()) disks.push_back(ReadSummary(all));
  return disks;
}

}  // namespace catalogue
