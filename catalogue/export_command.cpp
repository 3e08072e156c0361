// export: every file with its disk, as CSV, JSON lines, a Logiqx-style DAT or DFXML (a file of
// each in exports/), or the collection as a web site (exports/site/).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/exports/export_rows.h"
#include "catalogue/exports/site/site_export.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {

int RunExportCommand(CommandContext& context) {
  std::optional<std::string> format = context.arguments.Value("--format");
  bool deleted = context.arguments.Flag("--deleted");
  std::optional<std::string> folder = context.arguments.Value("-o");
  if (auto output = context.arguments.Value("--output")) folder = output;
  bool images = context.arguments.Flag("--images");
  const std::vector<std::string> dats = context.arguments.Values("--dat");
  if (!context.arguments.Operands().empty()) throw UsageError("export takes no operand");
  if (!format) throw UsageError("export needs --format csv|jsonl|dat|dfxml|html");
  if (images && *format != "dat") throw UsageError("--images is for --format dat");
  if ((*format == "html") != folder.has_value())
    throw UsageError("--format html writes a site into -o DIR, and only it takes -o");
  if (!dats.empty() && !folder) throw UsageError("--dat FILE is for --format html");
  if (folder) {
    if (folder->empty()) throw UsageError("-o needs a folder");
    Store store(CataloguePath(context.catalogue), Access::kRead);
    ExportSite(store, *folder, dats);
    return 0;
  }
  const std::map<std::string, void (*)(Store&, bool)> formats = {
      {"csv", ExportCsv}, {"jsonl", ExportJsonLines}, {"dfxml", ExportDfxml}};
  auto chosen = formats.find(*format);
  if (chosen == formats.end() && *format != "dat") {
    throw UsageError("unknown format '" + *format + "'");
  }
  Store store(CataloguePath(context.catalogue), Access::kRead);
  if (*format == "dat") return ExportDat(store, deleted, images);
  chosen->second(store, deleted);
  return 0;
}

}  // namespace catalogue
