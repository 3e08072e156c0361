/*
 * Builds the HTML text that the site's pages share and returns it as strings. Page() wraps a
 * finished body in the head and the closing tags, while the small helpers supply paths, counts and
 * label pictures for such bodies. Titles, alt texts and refusal reasons are escaped here with
 * HtmlText, but a body and a depth go in as they are.
 */
#include "catalogue/exports/site/site_page.h"

#include <initializer_list>
#include <optional>

#include "catalogue/exports/site/site_model.h"
#include "services/outside_text.h"

namespace catalogue {

// Only the site's own files: no inline script or style, nothing from elsewhere, no form sent.
constexpr const char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'";

std::string Page(const PageParts& parts) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      std::string(kPolicy) +
      "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"quorvent-catalogue\">\n<title>" +
      quorvent::HtmlText(parts.title) + "</title>\n<link rel=\"stylesheet\" href=\"" + parts.depth +
      "style.css\">\n";
  // These names carry no depth, so a page with `search` set has to lie in the site's folder
  // itself.
  if (parts.search) {
    out +=
        "<script src=\"search-index.js\" defer></script>\n"
        "<script src=\"site.js\" defer></script>\n";
  }
  out += "</head>\n<body>\n";
  out.reserve(out.size() + parts.body.size() + 20);
  out += parts.body;
  return out + "</body>\n</html>\n";
}

std::string DiskPagePath(std::int64_t id) { return "disks/" + std::to_string(id) + ".html"; }

std::string LabelPicturePath(std::int64_t id) { return "labels/" + std::to_string(id) + ".png"; }

std::string LabelFigure(const SiteDisk& disk, const std::string* refused, const std::string& depth,
                        bool lazy) {
  // A null `refused` alone selects the picture, whatever disk.failure holds; the failure only
  // silences the reason.
  if (!refused) {
    return "<img src=\"" + depth + LabelPicturePath(disk.id) + "\" alt=\"" +
           quorvent::HtmlText(LabelAlt(disk)) + (lazy ? "\" loading=\"lazy\">" : "\">");
  }
  if (disk.failure) return "";
  return "<span class=\"nolabel\">No label: " + quorvent::HtmlText(*refused) + "</span>";
}

std::string Counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string LabelAlt(const SiteDisk& disk) {
  std::string alt = "Label of " + disk.name;
  for (const std::string* comment : {&disk.comment1, &disk.comment2}) {
    // An empty comment adds no separator: "" and "Backup" on disk A give "Label of A, Backup".
    if (!comment->empty()) alt += ", " + *comment;
  }
  return alt;
}

}  // namespace catalogue
