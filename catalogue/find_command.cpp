// find and dupes: which diskette holds a file, and which images are one diskette.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/extract.h"
#include "catalogue/hashes.h"
#include "catalogue/json.h"
#include "catalogue/search.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

// Each hit is appended to the one text that is printed: a find may print a hundred thousand.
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

}  // namespace

int RunFindCommand(CommandContext& context) {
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
  std::vector<Hit> hits = Search(store, request);
  if (extract) return hits.empty() ? 1 : ExtractHits(store, hits, *extract, force);
  std::string out = json ? "[" : "";
  out.reserve(hits.size() * (json ? 160 : 96));
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (json) {
      out += i ? ",\n" : "\n";
      AppendHitJson(out, hits[i]);
    } else {
      AppendHitLine(out, hits[i]);
    }
  }
  if (json) out += hits.empty() ? "]\n" : "\n]\n";
  Print(out);
  return hits.empty() ? 1 : 0;
}

int RunDupesCommand(CommandContext& context) {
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
  // Files on several diskettes: images of one diskette count once.
  Statement same_file(store.db().handle(),
                      "SELECT e.sha1, e.size, e.id, e.disk, d.image, d.member FROM entry e "
                      "JOIN disk d ON d.id = e.disk WHERE e.sha1 IN ("
                      "  SELECT e2.sha1 FROM entry e2 JOIN disk d2 ON d2.id = e2.disk "
                      "  WHERE e2.sha1 IS NOT NULL AND e2.deleted = 0 GROUP BY e2.sha1 "
                      "  HAVING count(DISTINCT coalesce(hex(d2.sector_sha1), d2.id)) > 1) "
                      "AND e.deleted = 0 ORDER BY e.sha1, e.disk, e.id");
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
