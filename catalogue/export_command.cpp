// export: every file with its disk, as CSV, JSON lines, a Logiqx-style DAT (dat_export.cpp) or
// DFXML (dfxml_export.cpp).

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/export_rows.h"
#include "catalogue/site_export.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/search.h"
#include "collection/shelf.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::JsonString;

std::string JsonTags(const std::vector<std::string>& tags) {
  std::string list = "[";
  for (const std::string& tag : tags) list += (list.size() > 1 ? "," : "") + JsonString(tag);
  return list + "]";
}

void ExportCsv(Store& store, bool deleted) {
  Print(
      "disk,label,image,member,path,size,date,attributes,deleted,crc32,md5,sha1,long_name,"
      "location,tags\r\n");
  EachDisk(store, deleted,
           [](const DiskSummary& summary, const DiskRecord&, const std::vector<Row>& rows) {
             std::string out;
             for (const Row& row : rows) {
               const FileRecord& f = *row.file;
               out += std::to_string(summary.id) + "," + quorvent::CsvCell(summary.label) + "," +
                      quorvent::CsvCell(summary.image) + "," + quorvent::CsvCell(summary.member) +
                      "," + quorvent::CsvCell(row.path) + "," + std::to_string(f.size) + "," +
                      IsoStamp(f.dos_date, f.dos_time) + "," + std::to_string(f.attributes) + "," +
                      (f.deleted ? "1" : "0") + "," + HashField(f.hashes, 0) + "," +
                      HashField(f.hashes, 1) + "," + HashField(f.hashes, 2) + "," +
                      quorvent::CsvCell(f.long_name) + "," +
                      quorvent::CsvCell(row.shelf->location.value_or("")) + "," +
                      quorvent::CsvCell(TagList(row.shelf->tags)) + "\r\n";
             }
             Print(out);
           });
}

void ExportJsonLines(Store& store, bool deleted) {
  EachDisk(store, deleted,
           [](const DiskSummary& summary, const DiskRecord&, const std::vector<Row>& rows) {
             std::string out;
             for (const Row& row : rows) {
               const FileRecord& f = *row.file;
               out += "{\"disk\":" + std::to_string(summary.id) +
                      ",\"label\":" + JsonString(summary.label) +
                      ",\"image\":" + JsonString(summary.image) +
                      ",\"member\":" + JsonString(summary.member) +
                      ",\"path\":" + JsonString(row.path) +
                      ",\"long_name\":" + JsonString(f.long_name) +
                      ",\"size\":" + std::to_string(f.size) +
                      ",\"date\":" + JsonString(IsoStamp(f.dos_date, f.dos_time)) +
                      ",\"attributes\":" + std::to_string(f.attributes) +
                      ",\"deleted\":" + (f.deleted ? "true" : "false");
               if (f.hashes) {
                 out += ",\"crc32\":\"" + HashField(f.hashes, 0) + "\",\"md5\":\"" +
                        HashField(f.hashes, 1) + "\",\"sha1\":\"" + HashField(f.hashes, 2) + "\"";
               }
               out += ",\"location\":" + JsonString(row.shelf->location.value_or("")) +
                      ",\"tags\":" + JsonTags(row.shelf->tags) + "}\n";
             }
             Print(out);
           });
}

}  // namespace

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
