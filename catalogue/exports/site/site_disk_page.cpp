// The page of one disk: its label, its facts, its listing as DIR prints it, its files, the other
// disks that hold the same files and its history.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/exports/site/site_html.h"
#include "catalogue/exports/site/site_model.h"
#include "catalogue/exports/site/site_page.h"
#include "collection/disk_reader.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/search.h"
#include "collection/store.h"
#include "drives/dir_listing.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::HtmlText;

// Copies of one file listed on a disk's page before the rest are left to the duplicates page.
constexpr std::size_t kCopiesShown = 8;

// Both arguments go into the page as markup, so the caller passes text from a disk or a user
// through HtmlText first.
std::string Fact(const std::string& name, const std::string& html) {
  return "<dt>" + name + "</dt><dd>" + html + "</dd>\n";
}

// A fact the disk does not have gets no row at all, so the result may be empty.
std::string VolumeFacts(const DiskRecord& record) {
  std::string out;
  if (record.root_label) out += Fact("Volume label", HtmlText(LabelText(record.root_label)));
  if (record.serial) {
    char serial[16];
    // The high and low halves are printed apart, as DIR does: 0x1A2B3C4D becomes 1A2B-3C4D. That
    // is nine characters and the closing null, well within the buffer.
    std::snprintf(serial, sizeof serial, "%04X-%04X", *record.serial >> 16,
                  *record.serial & 0xFFFF);
    out += Fact("Serial number", serial);
  }
  if (!record.oem.empty()) out += Fact("OEM name", HtmlText(Cp437ToUtf8(record.oem)));
  // A sector count of zero stands for no known geometry and drops the whole row, the other three
  // numbers with it.
  if (record.total_sectors) {
    out += Fact("Geometry", std::to_string(record.total_sectors) + " sectors of " +
                                std::to_string(record.bytes_per_sector) + " bytes, " +
                                std::to_string(record.sectors_per_track) + " a track, " +
                                std::to_string(record.heads) + " sides");
  }
  return out;
}

// Gathers what the collection knows of the disk from `disk` and what was read from its image from
// `record`. Optional facts are tested one by one, so that no row appears with an empty value.
std::string Facts(const SiteDisk& disk, const DiskRecord& record) {
  std::string out = "<dl class=\"facts\">\n";
  if (!disk.comment1.empty()) out += Fact("Comment", HtmlText(disk.comment1));
  if (!disk.comment2.empty()) out += Fact("Comment", HtmlText(disk.comment2));
  if (!disk.location.empty()) out += Fact("Kept in", HtmlText(disk.location));
  std::string tags;
  // The separator goes before every tag but the first, and each tag is escaped by itself: games
  // and dos give "games, dos". The DAT sets below are joined in the same way.
  for (const std::string& tag : disk.tags) tags += (tags.empty() ? "" : ", ") + HtmlText(tag);
  if (!tags.empty()) out += Fact("Tags", tags);
  // A disk that could not be read shows the reason in place of its file count and free space,
  // which would otherwise read as those of an empty disk. The image and kind follow in both cases.
  if (disk.failure) {
    out += Fact("Not read", HtmlText(disk.failure->message + ": " + disk.failure->reason));
  } else {
    out += Fact("Files", Counted(disk.files, "file") + ", " + Grouped(disk.bytes) + " bytes");
    out += Fact("Free", Grouped(disk.free_bytes) + " bytes");
  }
  out += Fact("Image", "<code>" + HtmlText(record.image) + "</code>");
  if (!record.member.empty()) out += Fact("Inside", "<code>" + HtmlText(record.member) + "</code>");
  out += Fact("Kind", HtmlText(record.kind + (record.format.empty() ? "" : ", " + record.format)));
  out += VolumeFacts(record);
  if (record.container) {
    out += Fact("Image SHA-1", "<code>" + Hex(record.container->sha1) + "</code>");
  }
  if (disk.verified) out += Fact("Verified", HtmlText(*disk.verified));
  std::string sets;
  for (const std::string& set : disk.dat_sets) sets += (sets.empty() ? "" : ", ") + HtmlText(set);
  if (!sets.empty()) out += Fact("DAT sets", sets);
  return out + "</dl>\n";
}

// The listing as the interpreter writes it, its code page 437 bytes drawn as their characters.
std::string Listing(const DiskRecord& record) {
  std::string text;
  // A failed disk has no directory to list, so its message and the lines of its reason fill the
  // same box, and DirListing is not called.
  if (record.failure) {
    text = record.failure->message + "\n";
    for (const std::string& line : drives::ReasonLines(record.failure->reason)) {
      text += line + "\n";
    }
    return "<pre class=\"listing\">" + HtmlText(text) + "</pre>\n";
  }
  const std::string bytes = DirListing(record);
  std::string out = "<pre class=\"listing\">";
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The text is cut at its line ends before the conversion, so that the CR and LF bytes stay out
    // of Cp437ToUtf8, and each line then ends in a plain newline.
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    out += HtmlText(Cp437ToUtf8(std::string_view(bytes).substr(at, end - at))) + "\n";
    // Steps over the CR LF. After a last line without one this goes past the end, which the loop
    // condition allows for; a text that ends in CR LF stops exactly at its size and adds no blank
    // line.
    at = end + 2;
  }
  return out + "</pre>\n";
}

std::string FileRow(const FileRecord& file, const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  // A file in the root has its only backslash at 0 and keeps it as its folder. For \DOS\A.TXT the
  // cut is 4, which gives the folder \DOS and the name A.TXT.
  const std::string folder = cut == 0 ? "\\" : path.substr(0, cut);
  std::string row = "<tr><td>" + HtmlText(folder) + "</td><td>" + HtmlText(path.substr(cut + 1)) +
                    "</td><td>" + HtmlText(file.long_name) + "</td><td class=\"n\">" +
                    Grouped(file.size) + "</td><td>" +
                    HtmlText(IsoStamp(file.dos_date, file.dos_time)) + "</td>";
  if (file.hashes) {
    row += "<td><code>" + HexCrc(file.hashes->crc32) + "</code></td><td><code>" +
           Hex(file.hashes->md5) + "</code></td><td><code>" + Hex(file.hashes->sha1) +
           "</code></td>";
  } else {
    // Three empty cells keep the row as wide as the table's eight headings.
    row += "<td></td><td></td><td></td>";
  }
  return row + "</tr>\n";
}

// The paths run parallel to record.files, directories and deleted entries included, so an entry is
// skipped without shifting the index. The table is wrapped in a box that scrolls sideways, as its
// hash columns are wide.
std::string Files(const DiskRecord& record, const std::vector<std::string>& paths) {
  std::string rows;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const FileRecord& file = record.files[i];
    if (!file.deleted && IsPlainFile(file)) rows += FileRow(file, paths[i]);
  }
  if (rows.empty()) return "<p>No file.</p>\n";
  return "<div class=\"wide\"><table class=\"files\">\n<thead><tr><th scope=\"col\">Folder</th>"
         "<th scope=\"col\">Name</th><th scope=\"col\">Long name</th><th scope=\"col\">Size</th>"
         "<th scope=\"col\">Date</th><th scope=\"col\">CRC32</th><th scope=\"col\">MD5</th>"
         "<th scope=\"col\">SHA-1</th></tr></thead>\n<tbody>\n" +
         rows + "</tbody>\n</table></div>\n";
}

// Another disk by its place, which changes only when its image does: renaming a disk writes
// again its own page and the index, not the page of every disk that shares a file with it.
std::string OtherDisk(const SiteModel& model, const CopyPlace& place) {
  const SiteDisk& other = model.Disk(place.disk);
  return "<li><a href=\"" + std::to_string(place.disk) + ".html\"><code>" +
         HtmlText(DiskPlace(other.image, other.member)) + "</code></a> <code>" +
         HtmlText(place.path) + "</code></li>";
}

// For each of the disk's files that other diskettes hold, where they hold it.
std::string Copies(const SiteModel& model, const SiteDisk& disk, const DiskRecord& record,
                   const std::vector<std::string>& paths) {
  // Two passes fill one list: first the copies of each single file, found by SHA-1, then the other
  // images of this same diskette.
  std::string out;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const FileRecord& file = record.files[i];
    // Without hashes there is nothing to look up, and deleted entries are left out here as they
    // are from the file table.
    if (!file.hashes || file.deleted || !IsPlainFile(file)) continue;
    auto group = model.copies.find(file.hashes->sha1);
    if (group == model.copies.end()) continue;
    std::string others;
    std::size_t shown = 0, left = 0;
    for (const CopyPlace& place : group->second.places) {
      // Places on this very disk are passed over, so a file held twice here and nowhere else gets
      // no entry.
      if (place.disk == disk.id) continue;
      // The count rises for every other place, listed or not, so it also tells afterwards whether
      // there was any. With 11 places, 8 are listed, `left` ends at 3 and `shown` at 11.
      if (shown++ < kCopiesShown) {
        others += OtherDisk(model, place);
      } else {
        ++left;
      }
    }
    if (shown == 0) continue;  // only images of this same diskette hold it
    if (left) {
      // The anchor is the letter s and the SHA-1 in hex, and the duplicates page has to name its
      // groups the same way for the link to land.
      others += "<li><a href=\"../duplicates.html#s" + Hex(group->first) + "\">" +
                std::to_string(left) + " more</a></li>";
    }
    out += "<li><code>" + HtmlText(paths[i]) + "</code><ul>" + others + "</ul></li>\n";
  }
  for (const std::vector<std::int64_t>& group : model.same_diskette) {
    if (std::find(group.begin(), group.end(), disk.id) == group.end()) continue;
    for (std::int64_t id : group) {
      // The words in brackets take the place of a path, since here the whole diskette matches and
      // not one file.
      if (id != disk.id) out += OtherDisk(model, {id, "(the same diskette)"}) + "\n";
    }
  }
  if (out.empty()) return "";
  return "<h2>The same files on other disks</h2>\n<ul class=\"copies\">\n" + out + "</ul>\n";
}

std::string History(const SiteDisk& disk) {
  if (disk.history.empty()) return "";
  std::string out = "<h2>History</h2>\n<ol class=\"history\">\n";
  for (const std::string& line : disk.history) out += "<li>" + HtmlText(line) + "</li>\n";
  return out + "</ol>\n";
}

}  // namespace

// `refused` is the reason the disk has no label picture, or null when it has one. The paths are
// worked out once and shared by the file table and the copies, which both index them by the
// entry's position in `record`.
std::string DiskPage(const SiteModel& model, const SiteDisk& disk, const DiskRecord& record,
                     const std::string* refused) {
  const std::vector<std::string> paths = EntryPaths(record);
  // Links climb one folder with "../" because the page lies in a folder below the index; the
  // fragment leads back to this disk's own card there.
  std::string body = "<header>\n<p><a href=\"../index.html#d" + std::to_string(disk.id) +
                     "\">All disks</a></p>\n<h1>" + HtmlText(disk.name) +
                     "</h1>\n</header>\n<main>\n<div class=\"disk\">\n";
  body += LabelFigure(disk, refused, "../", false) + "\n" + Facts(disk, record) +
          "</div>\n<h2>Listing</h2>\n" + Listing(record) + "<h2>Files</h2>\n" +
          Files(record, paths) + Copies(model, disk, record, paths) + History(disk) + "</main>\n";
  return Page({disk.name, "../", body, false});
}

}  // namespace catalogue
