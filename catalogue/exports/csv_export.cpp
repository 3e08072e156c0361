// export --format csv: a row per file with its disk, after a header line.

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

// Prints the header even for an empty catalogue, then the rows disk by disk. A disk with no files
// gives no row.
void ExportCsv(Store& store, bool deleted) {
  Print(
      "disk,label,image,member,path,size,date,attributes,deleted,crc32,md5,sha1,long_name,"
      "location,tags\r\n");
  EachDisk(store, deleted,
           [](const DiskSummary& summary, const DiskRecord&, const std::vector<Row>& rows) {
             std::string out;
             for (const Row& row : rows) {
               const FileRecord& f = *row.file;
               // The order of these cells must match the header's names. Text from outside goes
               // through CsvCell(), as a comma or quote in it could break the row; numbers, stamps
               // and hashes are joined as they are. A missing location becomes an empty cell.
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
             // Printed once per disk, so the text held in memory is one disk's rows and not the
             // whole catalogue's.
             Print(out);
           });
}

}  // namespace catalogue
