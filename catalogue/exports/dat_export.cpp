// export --format dat: a Logiqx DAT of the catalogue, as DAT managers read it. By default a game
// per disk and a rom per file on it; with --images a game per disk and its image file as the one
// rom, which is what a DAT manager checks a folder of images against. A disk whose image could
// not be read has nothing true to say in a DAT: it is left out and named, never an empty set.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/exports/export_rows.h"
#include "catalogue/exports/xml_out.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/search.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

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

/// The size of the image file a disk is, as a rom gives it: the file's own, or a member's own
/// (not its archive's); -1 for a member recorded before its own size was kept.
std::int64_t ImageSize(const DiskRecord& disk) {
  if (disk.member.empty()) return disk.file_size;
  return disk.member_size.value_or(-1);
}

}  // namespace

void StartDat(XmlOut& xml, const std::string& name, const std::string& description) {
  xml.DocType("datafile", "-//Logiqx//DTD ROM Management Datafile//EN",
              "http://www.logiqx.com/Dats/datafile.dtd");
  xml.Open("datafile");
  xml.Open("header");
  xml.Element("name", name);
  xml.Element("description", description);
  xml.Element("version", QUORVENT_VERSION);
  xml.Element("author", "quorvent-catalogue");
  xml.Close();
}

void WriteRom(XmlOut& xml, const std::string& name, std::int64_t size,
              const std::optional<Hashes>& hashes, const std::string& date) {
  xml.Open("rom");
  xml.Attribute("name", name);
  if (size >= 0) xml.Attribute("size", std::to_string(size));
  if (hashes) {
    xml.Attribute("crc", HashField(hashes, 0));
    xml.Attribute("md5", HashField(hashes, 1));
    xml.Attribute("sha1", HashField(hashes, 2));
  }
  if (!date.empty()) xml.Attribute("date", date);
  xml.Close();
}

int ExportDat(Store& store, bool deleted, bool images) {
  XmlOut xml;
  StartDat(xml, "quorvent catalogue", "Diskettes of " + store.path());
  std::set<std::string> used;
  int status = 0;
  EachDisk(
      store, deleted,
      [&](const DiskSummary& summary, const DiskRecord& disk, const std::vector<Row>& rows) {
        if (disk.failure) {
          std::fprintf(stderr, "quorvent-catalogue: left out disk %lld, %s: %s\n",
                       static_cast<long long>(summary.id),
                       quorvent::TerminalText(DiskPlace(summary.image, summary.member)).c_str(),
                       quorvent::TerminalText(disk.failure->reason).c_str());
          status = 1;
          return;
        }
        xml.Open("game");
        std::string name = GameName(summary, used);
        xml.Attribute("name", name);
        xml.Element("description", summary.label.empty() ? name : summary.label);
        if (images && disk.container) {
          const std::string& place = summary.member.empty() ? summary.image : summary.member;
          WriteRom(xml, place.substr(place.find_last_of('/') + 1), ImageSize(disk), disk.container);
        }
        for (const Row& row : images ? std::vector<Row>{} : rows) {
          const FileRecord& f = *row.file;
          WriteRom(xml, row.path.substr(1), f.size, f.hashes, IsoStamp(f.dos_date, f.dos_time));
        }
        xml.Close();
        xml.Flush();
      });
  xml.Close();
  xml.End();
  return status;
}

}  // namespace catalogue
