// export --format dfxml: the catalogue as Digital Forensics XML (schema 2.0.0-beta.0), which
// forensic and archival tools read: a <diskimageobject> per disk (its image and the image's
// hashes), holding its FAT <volume>, holding a <fileobject> per file with its name, size, time
// and hashes. The schema's order of child elements is strict; each element below stands where
// dfxml.xsd puts it.

#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/exports/export_rows.h"
#include "catalogue/exports/xml_out.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/store.h"

namespace catalogue {
namespace {

constexpr char kDfxmlNamespace[] =
    "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr char kDublinCore[] = "http://purl.org/dc/elements/1.1/";
// What DFXML has no element for (the disk's id and place in the catalogue) is said in a
// namespace of the catalogue's own, which the schema lets stand at the head of an image object.
constexpr char kCatalogueNamespace[] = "urn:x-quorvent:catalogue";

/// A DOS date and time as xs:dateTime (local time, no zone: DOS kept none); empty when the
/// entry holds none or one that is no date (month 0, day 31 of a short month, 24:00).
std::string DosDateTime(std::uint16_t date, std::uint16_t time) {
  const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (date == 0 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
    return {};
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

void Digests(XmlOut& xml, const Hashes& hashes) {
  xml.Digest("md5", Hex(hashes.md5));
  xml.Digest("sha1", Hex(hashes.sha1));
}

void Head(XmlOut& xml) {
  xml.Open("dfxml");
  xml.Attribute("xmlns", kDfxmlNamespace);
  xml.Attribute("xmlns:dc", kDublinCore);
  xml.Attribute("xmlns:q", kCatalogueNamespace);
  xml.Attribute("version", "2.0.0-beta.0");
  xml.Open("metadata");
  xml.Element("dc:type", "Disk image catalogue");
  xml.Close();
  xml.Open("creator");
  xml.Element("program", "quorvent-catalogue");
  xml.Element("version", QUORVENT_VERSION);
  struct utsname system {};
  if (uname(&system) == 0) {
    xml.Open("execution_environment");
    xml.Element("os_sysname", system.sysname);
    xml.Element("os_release", system.release);
    xml.Element("arch", system.machine);
    xml.Close();
  }
  xml.Close();
}

void File(XmlOut& xml, const Row& row) {
  const FileRecord& f = *row.file;
  xml.Open("fileobject");
  xml.Element("filename", row.long_path);
  xml.Element("filesize", std::to_string(f.size));
  xml.Element("alloc", f.deleted ? "0" : "1");
  std::string stamp = DosDateTime(f.dos_date, f.dos_time);
  if (!stamp.empty()) xml.Element("mtime", stamp);
  if (f.hashes) Digests(xml, *f.hashes);
  xml.Close();
}

void Volume(XmlOut& xml, const DiskRecord& disk, const std::vector<Row>& rows) {
  xml.Open("volume");
  xml.Attribute("offset", "0");
  if (disk.bytes_per_sector) {
    xml.Element("sector_size", std::to_string(disk.bytes_per_sector));
    xml.Element("block_size", std::to_string(disk.bytes_per_sector * disk.sectors_per_cluster));
    // A diskette's clusters are far fewer than the 4085 from which FAT16 begins.
    const bool fat12 =
        disk.sectors_per_cluster == 0 || disk.total_sectors / disk.sectors_per_cluster < 4085;
    xml.Element("ftype_str", fat12 ? "FAT12" : "FAT16");
    xml.Element("block_count", std::to_string(disk.total_sectors));
  }
  for (const Row& row : rows) File(xml, row);
  xml.Close();
}

}  // namespace

void ExportDfxml(Store& store, bool deleted) {
  XmlOut xml;
  Head(xml);
  EachDisk(store, deleted,
           [&](const DiskSummary& summary, const DiskRecord& disk, const std::vector<Row>& rows) {
             xml.Open("diskimageobject");
             xml.Open("q:disk");
             xml.Attribute("id", std::to_string(summary.id));
             xml.Attribute("image", DiskPlace(summary.image, summary.member));
             if (!disk.format.empty()) xml.Attribute("format", disk.format);
             xml.Close();
             if (disk.container) {
               xml.Open("byte_runs");
               xml.Open("byte_run");
               xml.Attribute("img_offset", "0");
               if (summary.member.empty()) {
                 xml.Attribute("len", std::to_string(disk.file_size));
               } else if (disk.member_size) {
                 xml.Attribute("len", std::to_string(*disk.member_size));
               }
               Digests(xml, *disk.container);
               xml.Close();
               xml.Close();
             }
             if (disk.bytes_per_sector) {
               xml.Element("sector_size", std::to_string(disk.bytes_per_sector));
             }
             if (!disk.failure) Volume(xml, disk, rows);
             if (disk.failure) xml.Element("error", disk.failure->reason);
             xml.Close();
             xml.Flush();
           });
  xml.Close();
  xml.End();
}

}  // namespace catalogue
