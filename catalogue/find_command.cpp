// find: which diskette holds a file.

#include "catalogue/find_command.h"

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
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::JsonString;

// A threshold, not a limit: the size is tested after a hit has been appended, so a printed block
// can run past 65536 bytes by up to one hit's text.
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
    // Takes at most the first 16 characters of the stamp; a shorter one is appended whole. The
    // JSON form keeps the full stamp.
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

// Gives 0 when something was found and 1 when nothing was; with --extract and at least one hit,
// the status is the one `extract_hits` returns.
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
  // --json, --extract and --force select no files, so without a pattern or a filter they do not
  // make a valid find.
  if (operands.empty() && !request.hash && !disk && !request.location && !request.tag) {
    throw UsageError("find needs a PATTERN");
  }
  if (!operands.empty()) request.pattern = operands[0];
  // Opened after the operand checks, so those mistakes are reported without touching the
  // catalogue. --disk is resolved through the store and has to follow.
  Store store(CataloguePath(context.catalogue), Access::kRead);
  if (disk) request.disk = store.ResolveOne(*disk).id;
  if (extract) {
    if (!extract_hits) throw UsageError("find --extract is not available here");
    // The extractor takes a whole vector, so the hits are collected first here. This branch
    // returns before the printing below, so --json changes nothing in it.
    std::vector<Hit> hits = Search(store, request);
    return hits.empty() ? 1 : extract_hits(store, hits, *extract, force);
  }
  // Printed as they are found, a block at a time: a find of every file holds no list of them.
  std::string out = json ? "[" : "";
  std::size_t found = 0;
  SearchEach(store, request, [&](const Hit& hit) {
    if (json) {
      // The separator goes before a hit rather than after it, so the last one has no trailing
      // comma. It depends on `found`, not on `out` being empty, because `out` is cleared between
      // blocks.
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
  // With no hits the opening bracket is closed on its own line, giving [] as a valid empty array.
  if (json) out += found == 0 ? "]\n" : "\n]\n";
  Print(out);
  return found == 0 ? 1 : 0;
}

}  // namespace catalogue
