// find and dupes: which diskette holds a file, and which images are one diskette.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/find_command.h"
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::JsonString;

constexpr std::size_t kPrintBlock = 64 * 1024;

// Each hit is appended to the text printed a block at a time: a find may print a million.
void AppendHitLine(std::string& out, const Hit& hit) {
  out += std::to_string(hit.disk);
  out += "  ";
  out += hit.label.empty() ? "-" : quorvent::TerminalText(hit.label);
  out += "  ";
  out += quorvent::TerminalText(DiskPlace(hit.image, hit.member));
  out += "  ";
  out += quorvent::TerminalText(hit.path);
  out += (hit.attributes & 0x10) ? "  <DIR>" : "  " + std::to_string(hit.size);
  std::string stamp = IsoStamp(hit.dos_date, hit.dos_time);
  if (!stamp.empty()) {
    out += "  ";
    out.append(stamp, 0, 16);
  }
  if (!hit.long_name.empty()) {
    out += "  ";
    out += quorvent::TerminalText(hit.long_name);
  }
  if (hit.deleted) out += "  (deleted)";
  out += '\n';
}

void AppendHitJson(std::string& out, const Hit& hit) {
  out += "{\"disk\":" + std::to_string(hit.disk);
  out += ",\"label\":" + JsonString(hit.label);
  out += ",\"image\":" + JsonString(hit.image);
  out += ",\"member\":" + JsonString(hit.member);
  out += ",\"path\":" + JsonString(hit.path);
  out += ",\"long_name\":" + JsonString(hit.long_name);
  out += ",\"size\":" + std::to_string(hit.size);
  out += ",\"date\":" + JsonString(IsoStamp(hit.dos_date, hit.dos_time));
  out += ",\"directory\":";
  out += (hit.attributes & 0x10) ? "true" : "false";
  out += ",\"deleted\":";
  out += hit.deleted ? "true" : "false";
  out += '}';
}

// Notes in temp.held_twice the SHA-1 hashes that more than one entry holds: read off the SHA-1
// index in its order, where equal hashes stand side by side, a few hundred milliseconds for a
// million files (SQLite's GROUP BY over it takes twice as long).
void NoteHashesHeldTwice(Store& store) {
  sqlite3* db = store.db().handle();
  store.db().Execute("CREATE TEMP TABLE held_twice(sha1 BLOB PRIMARY KEY) WITHOUT ROWID");
  Statement in_order(db,
                     "SELECT sha1 FROM entry INDEXED BY entry_sha1 WHERE sha1 IS NOT NULL "
                     "ORDER BY sha1");
  Statement note(db, "INSERT OR IGNORE INTO temp.held_twice VALUES (?)");
  std::vector<std::uint8_t> last;
  while (in_order.Step()) {
    const std::span<const std::uint8_t> sha1 = in_order.Blob(0);
    if (std::equal(sha1.begin(), sha1.end(), last.begin(), last.end())) {
      note.Reset();
      note.BindBlob(1, sha1).Step();
    } else {
      last.assign(sha1.begin(), sha1.end());
    }
  }
}

}  // namespace

int RunFind(CommandContext& context, ExtractHitsFunction extract_hits) {
  SearchRequest request;
  bool json = context.arguments.Flag("--json");
  std::optional<std::string> disk = context.arguments.Value("--disk");
  request.hash = context.arguments.Value("--hash");
  request.location = context.arguments.Value("--location");
  request.tag = context.arguments.Value("--tag");
  std::optional<std::string> extract = context.arguments.Value("--extract");
  bool force = context.arguments.Flag("--force");
  std::vector<std::string> operands = context.arguments.Operands();
  if (operands.size() > 1) throw UsageError("find takes one PATTERN (quote a wildcard)");
  if (operands.empty() && !request.hash && !disk && !request.location && !request.tag) {
    throw UsageError("find needs a PATTERN");
  }
  if (!operands.empty()) request.pattern = operands[0];
  Store store(CataloguePath(context.catalogue), Access::kRead);
  if (disk) request.disk = store.ResolveOne(*disk).id;
  if (extract) {
    if (!extract_hits) throw UsageError("find --extract is not available here");
    std::vector<Hit> hits = Search(store, request);
    return hits.empty() ? 1 : extract_hits(store, hits, *extract, force);
  }
  // Printed as they are found, a block at a time: a find of every file holds no list of them.
  std::string out = json ? "[" : "";
  std::size_t found = 0;
  SearchEach(store, request, [&](const Hit& hit) {
    if (json) {
      out += found ? ",\n" : "\n";
      AppendHitJson(out, hit);
    } else {
      AppendHitLine(out, hit);
    }
    ++found;
    if (out.size() >= kPrintBlock) {
      Print(out);
      out.clear();
    }
  });
  if (json) out += found == 0 ? "]\n" : "\n]\n";
  Print(out);
  return found == 0 ? 1 : 0;
}

int RunDupesCommand(CommandContext& context) {
  // An empty file is no duplicate of another: every file of no bytes has the same hashes.
  std::int64_t min_size = 1;
  if (std::optional<std::string> given = context.arguments.Value("--min-size")) {
    if (given->empty() || given->size() > 10 ||
        given->find_first_not_of("0123456789") != std::string::npos) {
      throw UsageError("--min-size takes a number of bytes");
    }
    min_size = std::max<std::int64_t>(1, std::stoll(*given));
  }
  if (!context.arguments.Operands().empty()) throw UsageError("dupes takes no operand");
  Store store(CataloguePath(context.catalogue), Access::kRead);
  std::string out;
  // Images of one diskette: the same decoded sectors, whatever the container.
  Statement same_disk(store.db().handle(),
                      "SELECT sector_sha1, id, image, member, format FROM disk "
                      "WHERE sector_sha1 IN (SELECT sector_sha1 FROM disk WHERE sector_sha1 IS "
                      "NOT NULL GROUP BY sector_sha1 HAVING count(*) > 1) "
                      "ORDER BY sector_sha1, id");
  std::string group;
  while (same_disk.Step()) {
    std::string sha1 = Hex(same_disk.Blob(0));
    if (sha1 != group) {
      if (group.empty()) out += "One diskette in several images (the same sectors):\n";
      out += "  sectors " + sha1 + "\n";
      group = sha1;
    }
    out += "    disk " + std::to_string(same_disk.Int(1)) + "  " +
           quorvent::TerminalText(DiskPlace(same_disk.Text(2), same_disk.Text(3))) + "\n";
  }
  // Files on several diskettes: images of one diskette count once. Only the entries and disks
  // of the hashes held more than once are read (HeldTwice).
  NoteHashesHeldTwice(store);
  Statement same_file(store.db().handle(),
                      "SELECT e.sha1, e.size, e.id, e.disk, d.image, d.member FROM entry e "
                      "JOIN disk d ON d.id = e.disk WHERE e.sha1 IN ("
                      "  SELECT e2.sha1 FROM entry e2 JOIN disk d2 ON d2.id = e2.disk "
                      "  WHERE e2.sha1 IN (SELECT sha1 FROM temp.held_twice) "
                      "  AND e2.deleted = 0 AND e2.size >= ?1 GROUP BY e2.sha1 "
                      "  HAVING count(DISTINCT coalesce(d2.sector_sha1, d2.id)) > 1) "
                      "AND e.deleted = 0 ORDER BY e.sha1, e.disk, e.id");
  same_file.Bind(1, min_size);
  group.clear();
  bool any_file = false;
  while (same_file.Step()) {
    std::string sha1 = Hex(same_file.Blob(0));
    if (sha1 != group) {
      if (!any_file)
        out += (out.empty() ? "" : "\n") +
               std::string("Files on several diskettes (the same SHA-1):\n");
      any_file = true;
      out += "  " + sha1 + "  " + std::to_string(same_file.Int(1)) + " bytes\n";
      group = sha1;
    }
    out += "    disk " + std::to_string(same_file.Int(3)) + "  " +
           quorvent::TerminalText(DiskPlace(same_file.Text(4), same_file.Text(5))) + "  " +
           quorvent::TerminalText(EntryPath(store, same_file.Int(2))) + "\n";
  }
  if (out.empty()) out = "No image is another's diskette, and no file is on two diskettes.\n";
  Print(out);
  return 0;
}

}  // namespace catalogue
