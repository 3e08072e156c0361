// export: every file with its disk, as CSV, JSON lines, a Logiqx-style DAT or DFXML (a file of
// each in exports/), or the collection as a web site (exports/site/).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/exports/export_formats.h"
#include "catalogue/exports/export_rows.h"
#include "catalogue/exports/site/site_export.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"

namespace catalogue {

// Checks every argument before the store is opened, so a usage error never touches the catalogue.
// The checks run in order, and the first that fails decides the message.
int RunExportCommand(CommandContext& context) {
  std::optional<std::string> format = context.arguments.Value("--format");
  bool deleted = context.arguments.Flag("--deleted");
  std::optional<std::string> folder = context.arguments.Value("-o");
  // When both spellings are given, --output wins over -o.
  if (auto output = context.arguments.Value("--output")) folder = output;
  bool images = context.arguments.Flag("--images");
  const std::vector<std::string> dats = context.arguments.Values("--dat");
  if (!context.arguments.Operands().empty()) throw UsageError("export takes no operand");
  const std::string site = ExportFormatNames(true, "|");
  if (!format) {
    throw UsageError("export needs --format " + ExportFormatNames(false, "|") + "|" + site);
  }
  const ExportFormat* chosen = FindExportFormat(*format);
  if (images && !(chosen && chosen->images))
    throw UsageError("--images is for --format " + ImageExportFormatNames());
  // Both sides must agree: a site format without a folder fails, and so does a folder with another
  // format. An unknown name given without -o passes here and is caught below.
  if ((chosen && chosen->into_folder) != folder.has_value())
    throw UsageError("--format " + site + " writes a site into -o DIR, and only it takes -o");
  if (!dats.empty() && !folder) throw UsageError("--dat FILE is for --format " + site);
  if (folder && folder->empty()) throw UsageError("-o needs a folder");
  // Must come before the switch, which reads through `chosen`.
  if (!chosen) throw UsageError("unknown format '" + *format + "'");
  Store store(CataloguePath(context.catalogue), Access::kRead);
  switch (chosen->kind) {
    case ExportKind::kCsv:
      ExportCsv(store, deleted);
      break;
    case ExportKind::kJsonLines:
      ExportJsonLines(store, deleted);
      break;
    case ExportKind::kDat:
      // The one export whose own status becomes the command's: it returns 1 when a disk was left
      // out because its image could not be read.
      return ExportDat(store, deleted, images);
    case ExportKind::kDfxml:
      ExportDfxml(store, deleted);
      break;
    case ExportKind::kSite:
      // `folder` holds a value here, since the check above lets a folder format through only with
      // one.
      ExportSite(store, *folder, dats);
      break;
  }
  return 0;
}

}  // namespace catalogue
