// Writing the site: the model read once, then each disk's page, the label pictures that changed
// (drawn on every processor, as drawing them is most of the work), then the pages of the whole
// collection. Everything is read in one transaction, so a scan that records disks meanwhile
// shows either all of a disk or none of it.

#include "catalogue/exports/site/site_export.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/exports/site/site_assets.h"
#include "catalogue/exports/site/site_folder.h"
#include "catalogue/exports/site/site_html.h"
#include "catalogue/exports/site/site_labels.h"
#include "catalogue/exports/site/site_model.h"
#include "catalogue/exports/site/site_page.h"
#include "catalogue/scan/scan_workers.h"
#include "collection/dat_file.h"
#include "collection/disk_record.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "services/outside_text.h"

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
    std::fprintf(stderr, "\r\033[K%s %zu of %zu", step, done, total);
  }
  void Clear() {
    if (terminal_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point drawn_{};
};

/// A label picture to draw.
struct PictureJob {
  std::string name;
  std::string stream;
};

/// Draws the pictures of `jobs` on every processor into `folder`; the first failure is thrown
/// once all have stopped.
void DrawPictures(const SiteFolder& folder, const std::vector<PictureJob>& jobs,
                  SiteProgress& progress) {
  std::atomic<std::size_t> next{0}, done{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&](bool shows) {
    for (std::size_t at = next++; at < jobs.size(); at = next++) {
      try {
        folder.WriteFile(jobs[at].name, LabelPicture(jobs[at].stream));
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
        next = jobs.size();
      }
      ++done;
      if (shows) progress.Show("label pictures drawn:", done, jobs.size());
    }
  };
  const std::size_t helpers = std::min<std::size_t>(UsableCores(), 16);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < helpers && i < jobs.size(); ++i) threads.emplace_back(work, false);
  work(true);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void ExportSite(Store& store, const std::string& path, const std::vector<std::string>& dat_files) {
  std::vector<Dat> dats;
  for (const std::string& file : dat_files) {
    try {
      dats.push_back(ReadDatFile(file));
    } catch (const DatError& error) {
      throw StoreError(error.what());
    }
  }
  SiteFolder folder(path);
  SiteProgress progress;
  Database& db = store.db();
  db.Execute("BEGIN");
  SiteModel model = ReadSiteModel(store, [&](std::size_t done, std::size_t total) {
    progress.Show("disks read:", done, total);
  });
  MarkDatSets(db, dats, model);
  folder.MakeFolder("disks");
  folder.MakeFolder("labels");
  std::map<std::int64_t, std::string> refused;  // the disks without a picture, and why
  std::vector<PictureJob> jobs;
  std::size_t done = 0;
  for (const SiteDisk& disk : model.disks) {
    const DiskRecord record = store.Load(disk.id);
    std::string why;
    if (const std::optional<std::string> stream = LabelStream(disk, record, why)) {
      const std::string name = LabelPicturePath(disk.id);
      const std::string fingerprint = Fingerprint(PictureSource(*stream));
      if (!folder.Unchanged(name, fingerprint)) jobs.push_back({name, *stream});
      folder.Made(name, fingerprint);
    } else {
      refused[disk.id] = why;
    }
    auto no_picture = refused.find(disk.id);
    folder.Write(
        DiskPagePath(disk.id),
        DiskPage(model, disk, record, no_picture == refused.end() ? nullptr : &no_picture->second));
    progress.Show("disk pages made:", ++done, model.disks.size());
  }
  db.Execute("COMMIT");
  DrawPictures(folder, jobs, progress);
  folder.Write("index.html", IndexPage(model, refused));
  folder.Write("search-index.js", SearchIndex(model));
  folder.Write("duplicates.html", DuplicatesPage(model));
  folder.Write("unreadable.html", UnreadablePage(model));
  folder.Write("style.css", kSiteStyle);
  folder.Write("site.js", kSiteScript);
  folder.Finish();
  progress.Clear();
  const std::size_t pictures = model.disks.size() - refused.size();
  const std::string counts = Counted(folder.written() + jobs.size(), "file") + " written (" +
                             Counted(jobs.size(), "label picture") + " drawn), " +
                             std::to_string(folder.unchanged() + pictures - jobs.size()) +
                             " unchanged";
  std::fprintf(stderr, "quorvent-catalogue: the site of %s is in %s: %s\n",
               Counted(model.disks.size(), "disk").c_str(), quorvent::TerminalText(path).c_str(),
               counts.c_str());
}

}  // namespace catalogue
