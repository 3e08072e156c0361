#include "catalogue/scan/scan_keeper.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_progress.h"
#include "catalogue/scan/scan_workers.h"
#include "collection/disk_message.h"
#include "collection/disk_record.h"
#include "collection/store.h"
#include "process/io.h"
#include "process/little_endian.h"
#include "process/owned_fd.h"

namespace catalogue {
namespace {

/// The writer's side of a scan: keeps what the workers send, one disk a transaction, and shows
/// each job's end. Jobs are kept in the order of their paths, whichever worker ends first: what
/// comes for a later job waits until the jobs before it have ended, so that the disks new to the
/// catalogue take their ids in that order, the same in every scan of the same collection however
/// many workers read it.
class Keeper {
 public:
  /// `todo`: the jobs the workers read, in order.
  Keeper(Store& store, const std::vector<ScanJob>& jobs, const std::vector<std::size_t>& todo,
         const std::map<std::string, std::vector<KnownDisk>>& known, ScanProgress& progress)
      : store_(store), jobs_(jobs), todo_(todo), known_(known), progress_(progress) {}

  /// Takes the whole messages at the start of `pending` and drops them from it; false when a
  /// message is not one a worker sends.
  bool TakeMessages(std::string& pending) {
    std::string_view rest = pending;
    bool good = true;
    while (good && rest.size() >= 4) {
      const std::uint64_t length = process::LittleEndianAt(rest.data(), 4);
      if (rest.size() - 4 < length) break;
      good = Take(rest.substr(4, length));
      rest.remove_prefix(4 + length);
    }
    if (rest.empty()) {
      pending.clear();
    } else {
      pending.erase(0, pending.size() - rest.size());
    }
    return good;
  }

  std::size_t finished() const { return finished_; }

  /// Keeps what still waits, in order: for the end of a scan whose workers have all ended, one
  /// of them without finishing its job.
  bool KeepWaiting() {
    bool good = true;
    for (auto& [index, messages] : waiting_) {
      for (const std::string& message : messages) good = good && Keep(message);
    }
    waiting_.clear();
    return good;
  }

 private:
  bool Take(std::string_view message) {
    if (message.size() < kFrameHead - 4) return false;
    const std::uint64_t index = process::LittleEndianAt(message.data() + 1, 8);
    if (index >= jobs_.size()) return false;
    if (next_ < todo_.size() && index != todo_[next_]) {
      waiting_[index].emplace_back(message);
      return true;
    }
    if (!Keep(message)) return false;
    // The jobs that waited for this one, each until one has not ended yet.
    while (ended_ && ++next_ < todo_.size()) {
      ended_ = false;
      auto waited = waiting_.find(todo_[next_]);
      if (waited == waiting_.end()) break;
      std::vector<std::string> messages = std::move(waited->second);
      waiting_.erase(waited);
      for (const std::string& kept : messages) {
        if (!Keep(kept)) return false;
      }
    }
    ended_ = false;
    return true;
  }

  /// Keeps one message of a worker's; sets ended_ at a job's end.
  bool Keep(std::string_view message) {
    const char tag = message[0];
    const std::uint64_t index = process::LittleEndianAt(message.data() + 1, 8);
    message.remove_prefix(kFrameHead - 4);
    JobKeeper& keeper = KeeperOf(index);
    if (tag == kPassedTag) {
      const std::size_t cut = message.find('\0');
      if (cut == std::string_view::npos) return false;
      progress_.Passed(DiskPlace(jobs_[index].path, std::string(message.substr(0, cut))),
                       std::string(message.substr(cut + 1)));
      return true;
    }
    if (tag == kDiskTag) {
      DiskRecord disk;
      if (!DecodeDisk(message, disk) || !message.empty()) return false;
      keeper.Take(disk);
      return true;
    }
    if (tag != kEndTag || message.empty()) return false;
    std::optional<ArchiveFailure> failure;
    if (message[0] != '0') {
      failure = ArchiveFailure{std::string(message.substr(1)), message[0] == '2'};
    }
    progress_.Done(jobs_[index], keeper.Finish(failure));
    under_way_.erase(index);
    ++finished_;
    ended_ = true;
    return true;
  }

  JobKeeper& KeeperOf(std::size_t index) {
    auto at = under_way_.find(index);
    if (at == under_way_.end()) {
      auto known = known_.find(jobs_[index].path);
      at = under_way_
               .try_emplace(index, store_, jobs_[index],
                            known == known_.end() ? std::vector<KnownDisk>{} : known->second)
               .first;
    }
    return at->second;
  }

  Store& store_;
  const std::vector<ScanJob>& jobs_;
  const std::vector<std::size_t>& todo_;
  const std::map<std::string, std::vector<KnownDisk>>& known_;
  ScanProgress& progress_;
  std::map<std::size_t, JobKeeper> under_way_;
  std::size_t next_ = 0;  ///< the place in todo_ of the job kept now
  bool ended_ = false;    ///< the message just kept ended its job
  std::map<std::size_t, std::vector<std::string>> waiting_;  ///< messages of later jobs
  std::size_t finished_ = 0;
};

/// Keeps what the workers send as it comes, until the last one has closed its pipe.
void FollowWorkers(std::vector<Worker>& workers, Keeper& keeper, ScanProgress& progress) {
  std::vector<pollfd> waits;
  for (Worker& worker : workers) waits.push_back({worker.messages.get(), POLLIN, 0});
  std::vector<char> buffer(1 << 16);
  for (std::size_t open = workers.size(); open > 0;) {
    if (process::PollUntil(waits.data(), static_cast<int>(waits.size()),
                           process::Clock::now() + std::chrono::milliseconds(100)) <= 0) {
      progress.Draw(false);
      continue;
    }
    for (std::size_t i = 0; i < waits.size(); ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      ssize_t n = read(waits[i].fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      Worker& worker = workers[i];
      if (n > 0) {
        worker.pending.append(buffer.data(), static_cast<std::size_t>(n));
        if (keeper.TakeMessages(worker.pending)) continue;
      }
      // Its end, or a message no worker sends: what it has not finished is not read.
      waits[i].fd = -1;
      worker.messages.Reset();
      --open;
    }
  }
}

}  // namespace

std::size_t KeepWhatWorkersSend(Store& store, const std::vector<ScanJob>& jobs,
                                const std::vector<std::size_t>& todo,
                                const std::map<std::string, std::vector<KnownDisk>>& known,
                                ScanProgress& progress, std::vector<Worker>& workers) {
  Keeper keeper(store, jobs, todo, known, progress);
  FollowWorkers(workers, keeper, progress);
  keeper.KeepWaiting();
  return keeper.finished();
}

}  // namespace catalogue
