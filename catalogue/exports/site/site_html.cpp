// The index, the duplicates and unreadable pages and the search index of the site.

#include "catalogue/exports/site/site_html.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/exports/site/site_model.h"
#include "catalogue/exports/site/site_page.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/names.h"
#include "collection/store.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

using quorvent::HtmlText;
using quorvent::JsonString;

// The facts of a card after its name: comments, where it is kept, its counts, its image.
std::string CardFacts(const SiteDisk& disk) {
  std::string out;
  // The line break goes in only when both comments are there. With one of them the paragraph holds
  // that comment alone, and with neither there is no paragraph.
  if (!disk.comment1.empty() || !disk.comment2.empty()) {
    out += "<p>" + HtmlText(disk.comment1) +
           (disk.comment1.empty() || disk.comment2.empty() ? "" : "<br>") +
           HtmlText(disk.comment2) + "</p>";
  }
  std::string kept = HtmlText(disk.location);
  for (const std::string& tag : disk.tags) {
    // The test is on what has been gathered so far and not on the location, so a disk with tags
    // but no location starts with its first tag and no stray space.
    kept += (kept.empty() ? "" : " ") + std::string("<i>") + HtmlText(tag) + "</i>";
  }
  if (!kept.empty()) out += "<p>" + kept + "</p>";
  // A disk that could not be read has its failure message in place of the file count and free
  // space, so a reader never takes its zeros for an empty diskette.
  if (disk.failure) {
    out += "<p class=\"bad\">" + HtmlText(disk.failure->message) + "</p>";
  } else {
    out +=
        "<p>" + Counted(disk.files, "file") + ", " + Grouped(disk.free_bytes) + " bytes free</p>";
  }
  std::string checked;
  if (disk.verified) checked = "Verified " + HtmlText(*disk.verified);
  // The word "DAT" leads the line only when no verification stands before the sets: "DAT A: x, A:
  // y" without one, "Verified intact, A: x, A: y" with one. MarkDatSets fills these sets, so it
  // has to run before the index is made for them to show.
  for (const std::string& set : disk.dat_sets) {
    checked += (checked.empty() ? "DAT " : ", ") + HtmlText(set);
  }
  if (!checked.empty()) out += "<p>" + checked + "</p>";
  out += "<p class=\"at\">" + HtmlText(DiskPlace(disk.image, disk.member)) + "</p>";
  return out;
}

// A disk's card; `refused` says why it has no label picture, when it has none.
std::string Card(const SiteDisk& disk, const std::string* refused) {
  const std::string id = std::to_string(disk.id);
  // The item's id is "d" and the disk's id, "d7" for disk 7, so it stays the same when the sort
  // order of the cards changes.
  std::string out = "<li id=\"d" + id + "\"><a href=\"" + DiskPagePath(disk.id) + "\">";
  out += LabelFigure(disk, refused, "", true);
  out += "<b>" + HtmlText(disk.name) + "</b></a>" + CardFacts(disk) + "</li>\n";
  return out;
}

// The two counts differ: the link counts contents, the bracket counts the places that hold them.
// One content in two places and another in three give "2 files on several diskettes (5 copies)".
std::string CollectionNote(const SiteModel& model) {
  std::size_t copies = 0;
  for (const auto& [sha1, group] : model.copies) copies += group.places.size();
  return "<p class=\"note\">" + Counted(model.disks.size(), "disk") + ", " +
         Counted(model.files, "file") + ", " + Grouped(model.bytes) + " bytes; " +
         "<a href=\"duplicates.html\">" + Counted(model.copies.size(), "file") + " on several " +
         "diskettes</a> (" + std::to_string(copies) + " copies); <a href=\"unreadable.html\">" +
         Counted(model.unreadable, "image") + " that could not be read</a>.</p>\n";
}

// `depth` is put before the path as it stands, so a page in the site's top folder passes an empty
// one. The id must be in the model: the lookup goes through by_id.at(), which throws for an id it
// does not hold.
std::string DiskLink(const SiteModel& model, std::int64_t id, const std::string& depth) {
  const SiteDisk& disk = model.Disk(id);
  return "<a href=\"" + depth + DiskPagePath(id) + "\">" + HtmlText(disk.name) + "</a> <span " +
         "class=\"at\">" + HtmlText(DiskPlace(disk.image, disk.member)) + "</span>";
}

}  // namespace

std::string IndexPage(const SiteModel& model, const std::map<std::int64_t, std::string>& refused) {
  std::string body = "<header>\n<h1>Diskette collection</h1>\n" + CollectionNote(model) +
                     "<form role=\"search\" id=\"find\"><label for=\"q\">Search disks and "
                     "files</label> <input type=\"search\" id=\"q\" autocomplete=\"off\" "
                     "spellcheck=\"false\" placeholder=\"a name, a comment or a file (press /)\"> "
                     "<output id=\"shown\" for=\"q\"></output></form>\n"
                     "</header>\n<main>\n<ul class=\"cards\" id=\"disks\">\n";
  // An estimate of 360 bytes a card, which only spares the string from growing many times over.
  // Longer cards are still held whole.
  body.reserve(body.size() + model.disks.size() * 360);
  for (const SiteDisk& disk : model.disks) {
    auto why = refused.find(disk.id);
    // The pointer leads into the caller's map and is used only while the card is made. Null means
    // that the disk is not among the refused ones.
    body += Card(disk, why == refused.end() ? nullptr : &why->second);
  }
  body += "</ul>\n</main>\n";
  return Page({"Diskette collection", "", body, true});
}

// Both headings are written even when there is nothing under them, and a sentence then stands in
// for the list.
std::string DuplicatesPage(const SiteModel& model) {
  std::string body =
      "<header>\n<p><a href=\"index.html\">All disks</a></p>\n<h1>Duplicates</h1>\n</header>\n"
      "<main>\n<h2>One diskette in several images</h2>\n";
  if (model.same_diskette.empty()) body += "<p>No image holds the same diskette as another.</p>\n";
  for (const std::vector<std::int64_t>& group : model.same_diskette) {
    body += "<ul class=\"group\">\n";
    // The ids were read by SameDiskette apart from the list of disks, and DiskLink throws for one
    // that the model does not hold, so both must come from the same state of the catalogue.
    for (std::int64_t id : group) body += "<li>" + DiskLink(model, id, "") + "</li>\n";
    body += "</ul>\n";
  }
  body += "<h2>Files on several diskettes</h2>\n";
  if (model.copies.empty()) body += "<p>No file is on two diskettes.</p>\n";
  // The map is ordered by SHA-1, so the sections keep the same order from one export to the next,
  // and each hash gives its section an id of its own.
  for (const auto& [sha1, group] : model.copies) {
    body += "<section class=\"group\" id=\"s" + Hex(sha1) + "\">\n<h3><code>" + Hex(sha1) +
            "</code> " + Grouped(group.size) + " bytes</h3>\n<ul>\n";
    for (const CopyPlace& place : group.places) {
      body += "<li><code>" + HtmlText(place.path) + "</code> on " +
              DiskLink(model, place.disk, "") + "</li>\n";
    }
    body += "</ul>\n</section>\n";
  }
  body += "</main>\n";
  return Page({"Duplicates", "", body, false});
}

std::string UnreadablePage(const SiteModel& model) {
  std::string body =
      "<header>\n<p><a href=\"index.html\">All disks</a></p>\n<h1>Images that could not be "
      "read</h1>\n</header>\n<main>\n";
  // The rows are gathered first so that the table and its head are written only when at least one
  // disk failed.
  std::string rows;
  for (const SiteDisk& disk : model.disks) {
    if (!disk.failure) continue;
    rows += "<tr><td>" + DiskLink(model, disk.id, "") + "</td><td>" +
            HtmlText(disk.failure->message) + "</td><td>" + HtmlText(disk.failure->reason) +
            "</td></tr>\n";
  }
  if (rows.empty()) {
    body += "<p>Every image could be read.</p>\n";
  } else {
    body +=
        "<div class=\"wide\"><table>\n<thead><tr><th scope=\"col\">Disk</th><th "
        "scope=\"col\">Message</th><th scope=\"col\">Why</th></tr></thead>\n<tbody>\n" +
        rows + "</tbody>\n</table></div>\n";
  }
  body += "</main>\n";
  return Page({"Images that could not be read", "", body, false});
}

// Each disk becomes one object: "i" its id, "t" its texts, "f" its files, as in
// {"i":7,"t":"...","f":["..."]}. The texts go through JsonString and not HtmlText, since this is a
// script: whatever puts them in a page has to treat them as plain text.
std::string SearchIndex(const SiteModel& model) {
  std::string out = "quorventIndex = {\"disks\": [\n";
  bool first = true;
  for (const SiteDisk& disk : model.disks) {
    // The five fixed texts each take a line, even when empty, and the tags follow. The line breaks
    // keep the end of one text from running into the start of the next.
    std::string text = disk.name + "\n" + disk.comment1 + "\n" + disk.comment2 + "\n" +
                       disk.location + "\n" + DiskPlace(disk.image, disk.member);
    for (const std::string& tag : disk.tags) text += "\n" + tag;
    // The comma is written before each disk but the first, because JSON allows none after the
    // last.
    out += (first ? "" : ",\n") + std::string("{\"i\":") + std::to_string(disk.id) +
           ",\"t\":" + JsonString(text) + ",\"f\":[";
    for (std::size_t i = 0; i < disk.paths.size(); ++i) {
      out += (i ? "," : "") + JsonString(disk.paths[i]);
    }
    out += "]}";
    first = false;
  }
  return out + "\n]};\n";
}

}  // namespace catalogue
