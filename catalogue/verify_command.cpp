// verify: the fixity audit. Every disk named (or every disk) is read again from its image,
// whatever its size and time, and compared with what the catalogue recorded: its container's
// hashes, its sectors' and each file's. The recorded hashes are never replaced; the audit's
// result and time are kept beside them.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_progress.h"
#include "collection/archives.h"
#include "collection/disk_record.h"
#include "collection/hashes.h"
#include "collection/history.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "drives/disk.h"
#include "services/outside_text.h"

namespace catalogue {
namespace {

/// The audit of one disk: `now` is what its image holds today.
Verification Audit(const DiskRecord& recorded, const DiskRecord& now) {
  if (now.failure) return {0, "unreadable", now.failure->reason};
  if (SameContents(recorded, now)) return {0, "intact", ""};
  std::string detail = FileChanges(FilesOf(recorded), FilesOf(now));
  if (detail.empty()) {
    detail = recorded.sector_sha1 != now.sector_sha1 ? "its sectors changed outside its files"
                                                     : "the image's bytes changed outside its "
                                                       "sectors";
  }
  return {0, "changed", detail};
}

JobKind KindOf(const DiskRecord& disk) {
  if (disk.kind == "folder") return JobKind::kFolder;
  if (disk.kind == "device") return JobKind::kDevice;
  return !disk.member.empty() || IsArchiveName(disk.image) ? JobKind::kArchive : JobKind::kImage;
}

/// The disks of one image (an archive's members, or the image alone), with what they hold now.
struct ImageAudit {
  std::vector<std::int64_t> ids;
  std::vector<std::string> places;  ///< as DiskPlace() names them
  std::vector<Verification> results;
};

/// Reads the image that the disks `ids` are kept in once, and audits each of them.
ImageAudit AuditImage(Store& store, const std::vector<std::int64_t>& ids,
                      std::vector<std::uint8_t>& buffer) {
  ImageAudit audit{ids, {}, {}};
  std::vector<DiskRecord> recorded;
  for (std::int64_t id : ids) {
    recorded.push_back(store.Load(id));
    audit.places.push_back(DiskPlace(recorded.back().image, recorded.back().member));
  }
  const DiskRecord& first = recorded.front();
  struct stat info {};
  if (first.kind != "device" && stat(first.image.c_str(), &info) != 0 && errno == ENOENT) {
    for (std::size_t i = 0; i < ids.size(); ++i) audit.results.push_back({0, "gone", ""});
    return audit;
  }
  std::map<std::string, DiskRecord> now;
  std::optional<ArchiveFailure> archive_failure =
      ReadJob({first.image, KindOf(first)}, buffer,
              [&](const DiskRecord& disk) { now.emplace(disk.member, disk); });
  if (archive_failure && archive_failure->whole) now.clear();  // a scan keeps none of them
  for (const DiskRecord& disk : recorded) {
    auto found = now.find(disk.member);
    if (found != now.end()) {
      audit.results.push_back(Audit(disk, found->second));
    } else if (archive_failure) {
      audit.results.push_back({0, "unreadable", archive_failure->reason});
    } else {
      audit.results.push_back({0, "gone", "no longer in its archive"});
    }
  }
  return audit;
}

/// The disks to audit, each image's together: those named, or every disk.
std::map<std::string, std::vector<std::int64_t>> Chosen(Store& store,
                                                        const std::vector<std::string>& named) {
  std::map<std::string, std::vector<std::int64_t>> images;
  if (named.empty()) {
    for (const DiskSummary& disk : store.AllDisks()) images[disk.image].push_back(disk.id);
    return images;
  }
  for (const std::string& name : named) {
    std::vector<DiskSummary> found = store.Resolve(name);
    if (found.empty()) {
      throw StoreError("no disk in the catalogue is '" + name +
                       "' (give an id, an image path or a label)");
    }
    for (const DiskSummary& disk : found) {
      std::vector<std::int64_t>& ids = images[disk.image];
      if (std::find(ids.begin(), ids.end(), disk.id) == ids.end()) ids.push_back(disk.id);
    }
  }
  return images;
}

}  // namespace

int RunVerifyCommand(CommandContext& context) {
  std::vector<std::string> named = context.arguments.Operands();
  const std::string path = CataloguePath(context.catalogue);
  // A catalogue kept read-only (on an archive's own medium, say) is audited all the same; only
  // the audit's results cannot be kept in it.
  const bool record = !IsReadOnlyCatalogue(path);
  if (!record) {
    std::fprintf(stderr, "quorvent-catalogue: %s is read-only: the results are not recorded\n",
                 quorvent::TerminalText(path).c_str());
  }
  Store store(path, record ? Access::kWrite : Access::kRead);
  std::map<std::string, std::vector<std::int64_t>> images = Chosen(store, named);
  ScanProgress progress(images.size());
  std::map<std::string, std::size_t> counts;
  std::vector<std::uint8_t> buffer;
  const bool shared_terminal = isatty(1) && isatty(2);
  for (const auto& [image, ids] : images) {
    ImageAudit audit = AuditImage(store, ids, buffer);
    const std::int64_t now = std::time(nullptr);
    std::string report;
    std::optional<Transaction> transaction;
    if (record) transaction.emplace(store.db());
    for (std::size_t i = 0; i < audit.ids.size(); ++i) {
      Verification& result = audit.results[i];
      result.verified = now;
      if (record) SaveVerification(store.db(), audit.ids[i], result);
      ++counts[result.result];
      char head[48];
      std::snprintf(head, sizeof head, "%-10s %6lld  ", result.result.c_str(),
                    static_cast<long long>(audit.ids[i]));
      report += head +
                quorvent::TerminalText(audit.places[i] +
                                       (result.detail.empty() ? "" : ": " + result.detail)) +
                "\n";
    }
    if (transaction) transaction->Commit();
    // The report's lines go above the progress line when both reach one terminal.
    if (shared_terminal) progress.End();
    Print(report);
    std::fflush(stdout);
    progress.Advance();
    if (shared_terminal) progress.Draw(true);
  }
  drives::EndDiskReading();
  progress.End();
  std::size_t total = 0;
  for (const auto& [result, count] : counts) total += count;
  std::fprintf(stderr, "%zu disks verified: %zu intact, %zu changed, %zu gone, %zu unreadable\n",
               total, counts["intact"], counts["changed"], counts["gone"], counts["unreadable"]);
  return total == counts["intact"] ? 0 : 1;
}

}  // namespace catalogue
