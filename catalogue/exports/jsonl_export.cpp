// export --format jsonl: a JSON object per file with its disk, one a line.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/commands.h"
#include "catalogue/exports/export_rows.h"
#include "collection/disk_record.h"
#include "collection/search.h"
#include "collection/shelf.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::JsonString;

// The list holds just its opening bracket until the first tag is added, so a size above 1 means a
// comma is due: tags a and b give ["a","b"], and no tags give [].
std::string JsonTags(const std::vector<std::string>& tags) {
  std::string list = "[";
  for (const std::string& tag : tags) list += (list.size() > 1 ? "," : "") + JsonString(tag);
  return list + "]";
}

}  // namespace

// The objects of one disk are gathered in a single string and printed together, so memory grows
// with the largest disk and not with the collection.
void ExportJsonLines(Store& store, bool deleted) {
  EachDisk(store, deleted,
           [](const DiskSummary& summary, const DiskRecord&, const std::vector<Row>& rows) {
             std::string out;
             for (const Row& row : rows) {
               // The pointer leads into the DiskRecord that EachDisk holds for this one call, so
               // neither it nor the row's shelf may be kept after the visit.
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
               // A file without hashes has none of these three keys, while an unknown location
               // below is written as an empty string.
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

}  // namespace catalogue
