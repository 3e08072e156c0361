// export: every file with its disk, as CSV, JSON lines, a Logiqx-style DAT or DFXML. The XML
// forms are written through libxml2's writer, which escapes what needs escaping.

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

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
#include "catalogue/disk_record.h"
#include "catalogue/hashes.h"
#include "catalogue/json.h"
#include "catalogue/names.h"
#include "catalogue/search.h"
#include "catalogue/site_export.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

/// One exported file with its disk.
struct Row {
  DiskSummary disk;
  std::string path;  // "\DIR\NAME.EXT"
  const FileRecord* file;
};

/// Every file of every disk (directories, labels and, unless asked for, deleted entries left
/// out), disk by disk in on-disk order. `visit` is called once per disk with its rows.
template <typename Visit>
void EachDisk(Store& store, bool deleted, Visit visit) {
  for (const DiskSummary& summary : store.AllDisks()) {
    DiskRecord disk = store.Load(summary.id);
    const std::vector<std::string> paths = EntryPaths(disk);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < disk.files.size(); ++i) {
      const FileRecord& file = disk.files[i];
      if (!IsPlainFile(file)) continue;
      if (file.deleted && !deleted) continue;
      rows.push_back({summary, paths[i], &file});
    }
    visit(summary, disk, rows);
  }
}

std::string HashField(const std::optional<Hashes>& hashes, int which) {
  if (!hashes) return "";
  return which == 0 ? HexCrc(hashes->crc32) : which == 1 ? Hex(hashes->md5) : Hex(hashes->sha1);
}

void ExportCsv(Store& store, bool deleted) {
  Print("disk,label,image,member,path,size,date,attributes,deleted,crc32,md5,sha1\r\n");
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
                      HashField(f.hashes, 1) + "," + HashField(f.hashes, 2) + "\r\n";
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
                      ",\"path\":" + JsonString(row.path) + ",\"size\":" + std::to_string(f.size) +
                      ",\"date\":" + JsonString(IsoStamp(f.dos_date, f.dos_time)) +
                      ",\"attributes\":" + std::to_string(f.attributes) +
                      ",\"deleted\":" + (f.deleted ? "true" : "false");
               if (f.hashes) {
                 out += ",\"crc32\":\"" + HashField(f.hashes, 0) + "\",\"md5\":\"" +
                        HashField(f.hashes, 1) + "\",\"sha1\":\"" + HashField(f.hashes, 2) + "\"";
               }
               out += "}\n";
             }
             Print(out);
           });
}

/// An XML document written to standard output through libxml2. Every value is outside text
/// made fit for XML: the writer escapes the markup, never a control character.
class XmlOut {
 public:
  XmlOut() : buffer_(xmlBufferCreate()), writer_(xmlNewTextWriterMemory(buffer_, 0)) {
    if (!buffer_ || !writer_) throw StoreError("out of memory");
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, BAD_CAST "\t");
    xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr);
  }
  ~XmlOut() {
    xmlFreeTextWriter(writer_);
    xmlBufferFree(buffer_);
  }
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void DocType(const char* name, const char* public_id, const char* system_id) {
    xmlTextWriterWriteDTD(writer_, BAD_CAST name, BAD_CAST public_id, BAD_CAST system_id, nullptr);
  }
  void Open(const char* name) { xmlTextWriterStartElement(writer_, BAD_CAST name); }
  void Close() { xmlTextWriterEndElement(writer_); }
  void Attribute(const char* name, const std::string& value) {
    xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST quorvent::XmlText(value).c_str());
  }
  void Element(const char* name, const std::string& text) {
    xmlTextWriterWriteElement(writer_, BAD_CAST name, BAD_CAST quorvent::XmlText(text).c_str());
  }
  void Digest(const char* type, const std::string& hex) {
    Open("hashdigest");
    Attribute("type", type);
    xmlTextWriterWriteString(writer_, BAD_CAST hex.c_str());
    Close();
  }
  /// Hands what is written so far to standard output, so memory stays flat over a large export.
  void Flush() {
    xmlTextWriterFlush(writer_);
    Print(std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                      static_cast<std::size_t>(xmlBufferLength(buffer_))));
    xmlBufferEmpty(buffer_);
  }
  void End() {
    xmlTextWriterEndDocument(writer_);
    Flush();
    Print("\n");
  }

 private:
  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
};

/// A game's name: the image's file name, and the member inside; made unique with the id.
std::string GameName(const DiskSummary& disk, std::set<std::string>& used) {
  std::string name = disk.image.substr(disk.image.find_last_of('/') + 1);
  if (!disk.member.empty()) name += "/" + disk.member;
  if (!used.insert(name).second) {
    name += " (disk " + std::to_string(disk.id) + ")";
    used.insert(name);
  }
  return name;
}

void ExportDat(Store& store, bool deleted) {
  XmlOut xml;
  xml.DocType("datafile", "-//Logiqx//DTD ROM Management Datafile//EN",
              "http://www.logiqx.com/Dats/datafile.dtd");
  xml.Open("datafile");
  xml.Open("header");
  xml.Element("name", "quorvent catalogue");
  xml.Element("description", "Diskettes of " + store.path());
  xml.Element("version", QUORVENT_VERSION);
  xml.Element("author", "quorvent-catalogue");
  xml.Close();
  std::set<std::string> used;
  EachDisk(store, deleted,
           [&](const DiskSummary& summary, const DiskRecord&, const std::vector<Row>& rows) {
             xml.Open("game");
             std::string name = GameName(summary, used);
             xml.Attribute("name", name);
             xml.Element("description", summary.label.empty() ? name : summary.label);
             for (const Row& row : rows) {
               const FileRecord& f = *row.file;
               xml.Open("rom");
               xml.Attribute("name", row.path.substr(1));
               xml.Attribute("size", std::to_string(f.size));
               if (f.hashes) {
                 xml.Attribute("crc", HashField(f.hashes, 0));
                 xml.Attribute("md5", HashField(f.hashes, 1));
                 xml.Attribute("sha1", HashField(f.hashes, 2));
               }
               std::string stamp = IsoStamp(f.dos_date, f.dos_time);
               if (!stamp.empty()) xml.Attribute("date", stamp);
               xml.Close();
             }
             xml.Close();
             xml.Flush();
           });
  xml.Close();
  xml.End();
}

void ExportDfxml(Store& store, bool deleted) {
  XmlOut xml;
  xml.Open("dfxml");
  xml.Attribute("version", "1.0");
  xml.Open("creator");
  xml.Element("program", "quorvent-catalogue");
  xml.Element("version", QUORVENT_VERSION);
  xml.Close();
  EachDisk(store, deleted,
           [&](const DiskSummary& summary, const DiskRecord& disk, const std::vector<Row>& rows) {
             xml.Open("volume");
             xml.Element("image_filename", DiskPlace(summary.image, summary.member));
             if (disk.bytes_per_sector) {
               xml.Element("sector_size", std::to_string(disk.bytes_per_sector));
               xml.Element("block_size",
                           std::to_string(disk.bytes_per_sector * disk.sectors_per_cluster));
               xml.Element("block_count", std::to_string(disk.total_sectors));
             }
             if (disk.container) xml.Digest("sha1", Hex(disk.container->sha1));
             for (const Row& row : rows) {
               const FileRecord& f = *row.file;
               xml.Open("fileobject");
               xml.Element("filename", row.path);
               xml.Element("filesize", std::to_string(f.size));
               xml.Element("alloc", f.deleted ? "0" : "1");
               std::string stamp = IsoStamp(f.dos_date, f.dos_time);
               if (!stamp.empty()) {
                 stamp[10] = 'T';
                 xml.Element("mtime", stamp);
               }
               if (f.hashes) {
                 xml.Digest("md5", HashField(f.hashes, 1));
                 xml.Digest("sha1", HashField(f.hashes, 2));
               }
               xml.Close();
             }
             xml.Close();
             xml.Flush();
           });
  xml.Close();
  xml.End();
}

}  // namespace

int RunExportCommand(CommandContext& context) {
  std::optional<std::string> format = context.arguments.Value("--format");
  bool deleted = context.arguments.Flag("--deleted");
  std::optional<std::string> folder = context.arguments.Value("-o");
  if (auto output = context.arguments.Value("--output")) folder = output;
  if (!context.arguments.Operands().empty()) throw UsageError("export takes no operand");
  if (!format) throw UsageError("export needs --format csv|jsonl|dat|dfxml|html");
  if ((*format == "html") != folder.has_value())
    throw UsageError("--format html writes a site into -o DIR, and only it takes -o");
  if (folder) {
    if (folder->empty()) throw UsageError("-o needs a folder");
    Store store(CataloguePath(context.catalogue), Access::kRead);
    ExportSite(store, *folder);
    return 0;
  }
  const std::map<std::string, void (*)(Store&, bool)> formats = {
      {"csv", ExportCsv}, {"jsonl", ExportJsonLines}, {"dat", ExportDat}, {"dfxml", ExportDfxml}};
  auto chosen = formats.find(*format);
  if (chosen == formats.end()) throw UsageError("unknown format '" + *format + "'");
  Store store(CataloguePath(context.catalogue), Access::kRead);
  chosen->second(store, deleted);
  return 0;
}

}  // namespace catalogue
