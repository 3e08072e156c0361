// Writing the site: the model read once, then each disk's picture and page, then the pages of
// the whole collection. Everything is read in one transaction, so a scan that records disks
// meanwhile shows either all of a disk or none of it.

#include "catalogue/site_export.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "catalogue/site_assets.h"
#include "catalogue/site_folder.h"
#include "catalogue/site_html.h"
#include "catalogue/site_labels.h"
#include "catalogue/site_model.h"
#include "catalogue/sqlite_db.h"

namespace catalogue {
namespace {

/// The line on a terminal that says how far the export is, redrawn ten times a second at most.
class SiteProgress {
 public:
  SiteProgress() : terminal_(isatty(STDERR_FILENO) == 1) {}

  void Show(const char* step, std::size_t done, std::size_t total) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    std::fprintf(stderr, "\r\033[K%s: disk %zu of %zu", step, done, total);
  }
  void Clear() {
    if (terminal_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point drawn_{};
};

/// Draws the disk's label picture unless the one there was drawn from the same stream; gives
/// whether the disk has a picture, and counts the pictures drawn in `drawn`.
bool Picture(SiteFolder& folder, const SiteDisk& disk, const DiskRecord& record,
             std::size_t& drawn) {
  const std::optional<std::string> stream = LabelStream(disk, record);
  if (!stream) return false;
  const std::string name = LabelPicturePath(disk.id);
  const std::string fingerprint = Fingerprint(PictureSource(*stream));
  if (!folder.Unchanged(name, fingerprint)) {
    DrawLabelPicture(*stream, folder.PathOf(name));
    ++drawn;
  }
  folder.Made(name, fingerprint);
  return true;
}

}  // namespace

void ExportSite(Store& store, const std::string& path) {
  SiteFolder folder(path);
  SiteProgress progress;
  Database& db = store.db();
  db.Execute("BEGIN");
  const SiteModel model =
      ReadSiteModel(store, [&](std::size_t done, std::size_t total) {
        progress.Show("reading", done, total);
      });
  folder.MakeFolder("disks");
  folder.MakeFolder("labels");
  std::set<std::int64_t> pictured;
  std::size_t drawn = 0, done = 0;
  for (const SiteDisk& disk : model.disks) {
    const DiskRecord record = store.Load(disk.id);
    const bool picture = Picture(folder, disk, record, drawn);
    if (picture) pictured.insert(disk.id);
    folder.Write(DiskPagePath(disk.id), DiskPage(model, disk, record, picture));
    progress.Show("writing", ++done, model.disks.size());
  }
  db.Execute("COMMIT");
  folder.Write("index.html", IndexPage(model, [&pictured](std::int64_t id) {
                 return pictured.count(id) > 0;
               }));
  folder.Write("search-index.js", SearchIndex(model));
  folder.Write("duplicates.html", DuplicatesPage(model));
  folder.Write("unreadable.html", UnreadablePage(model));
  folder.Write("style.css", kSiteStyle);
  folder.Write("site.js", kSiteScript);
  folder.Finish();
  progress.Clear();
  std::fprintf(stderr,
               "quorvent-catalogue: the site of %zu disks is in %s: %zu files written (%zu label "
               "pictures drawn), %zu unchanged\n",
               model.disks.size(), path.c_str(), folder.written() + drawn, drawn,
               folder.unchanged() + (pictured.size() - drawn));
}

}  // namespace catalogue
