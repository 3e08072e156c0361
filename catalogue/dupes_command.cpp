// dupes: which images are one diskette, and which files are on several diskettes.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "collection/deferred_index.h"
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

// Notes in temp.held_twice the SHA-1 hashes that more than one entry holds: read off the SHA-1
// index in its order, where equal hashes stand side by side, a few hundred milliseconds for a
// million files (SQLite's GROUP BY over it takes twice as long).
void NoteHashesHeldTwice(Store& store) {
  sqlite3* db = store.db().handle();
  store.db().Execute("CREATE TEMP TABLE held_twice(sha1 BLOB PRIMARY KEY) WITHOUT ROWID");
  Statement in_order(db, "SELECT sha1 FROM entry " + IndexedBy(store.db(), "entry_sha1") +
                             "WHERE sha1 IS NOT NULL ORDER BY sha1");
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
