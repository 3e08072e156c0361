#pragma once
// What every page of the collection's web site shares: its head (the one style sheet, the
// site's own script, a Content-Security-Policy that lets nothing else in), and the words and
// numbers the pages put the same way.

#include <cstdint>
#include <string>

#include "catalogue/exports/site/site_model.h"

namespace catalogue {

/// One page: its title, the way back to the site's folder ("" or "../"), its body (escaped
/// already) and whether it runs the search.
struct PageParts {
  std::string title;
  std::string depth;
  std::string body;
  bool search = false;
};

/// The whole HTML document of `parts`.
std::string Page(const PageParts& parts);

/// Where each disk's page and label picture are, from the site's folder.
std::string DiskPagePath(std::int64_t id);
std::string LabelPicturePath(std::int64_t id);

/// The label picture of `disk` for a page `depth` below the site's folder (loaded only when
/// scrolled to, when `lazy`), or, when `refused` says why it has none, that reason; nothing for
/// a disk that could not be read, whose page tells that already.
std::string LabelFigure(const SiteDisk& disk, const std::string* refused, const std::string& depth,
                        bool lazy);

/// "1 file", "12 files".
std::string Counted(std::uint64_t count, const std::string& noun);

/// The text for a label picture: its disk's name and comments.
std::string LabelAlt(const SiteDisk& disk);

}  // namespace catalogue
