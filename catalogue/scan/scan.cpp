#include "catalogue/scan/scan.h"

#include <signal.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/scan/scan_indexes.h"
#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_keeper.h"
#include "catalogue/scan/scan_options.h"
#include "catalogue/scan/scan_progress.h"
#include "catalogue/scan/scan_scratch.h"
#include "catalogue/scan/scan_walk.h"
#include "catalogue/scan/scan_workers.h"
#include "collection/checkpointer.h"
#include "collection/sqlite_db.h"
#include "collection/store.h"
#include "process/child.h"
#include "services/outside_text.h"

namespace catalogue {

namespace {

/// The workers of a scan and what they read with, from their start until they are reaped.
class Reading {
 public:
  /// Starts `count` workers (at most one a job) on the jobs of `todo` and sweeps, while they
  /// read, what scans killed outright left (this scan's own folder is locked, and so passed over).
  Reading(const std::vector<ScanJob>& jobs, const std::vector<std::size_t>& todo, std::size_t count)
      : workers_(StartWorkers(jobs, todo, shared_.get(), std::min(count, todo.size()))) {
    SweepScanScratch(scratch_.temporary());
  }

  std::vector<Worker>& workers() { return workers_; }

  /// Waits for every worker; after a failure (`failed`), ends each with its group first.
  void End(bool failed) {
    for (Worker& worker : workers_) {
      if (failed) worker.child.Signal(SIGKILL);
      worker.child.Reap();
    }
  }

 private:
  ScanScratch scratch_;
  SharedMemory shared_;
  std::vector<Worker> workers_;
};

std::size_t WorkerCount(const ScanOptions& options) {
  return options.workers > 0 ? static_cast<std::size_t>(options.workers)
                             : WorkersFor(UsableCores());
}

}  // namespace

int RunScan(const ScanOptions& options) {
  // The catalogue is opened (and made) before any work starts, and what it holds is learnt. Only
  // a catalogue not there yet, that no job can meet, is made while the workers read: nothing in
  // it could pass a job over. The connection stays this process's own: a worker, forked with
  // every descriptor but its pipes closed, never touches it.
  std::optional<Store> store;
  const bool made_while_reading = CatalogueOutOfReach(options);
  if (!made_while_reading) store.emplace(options.catalogue, Access::kWrite, options.make_folder);
  std::vector<std::string> problems, passed;
  std::vector<ScanJob> jobs = Plan(options, problems, passed);
  std::vector<std::size_t> todo;
  std::optional<Reading> reading;
  std::map<std::string, std::vector<KnownDisk>> known;
  if (made_while_reading) {
    for (std::size_t i = 0; i < jobs.size(); ++i) todo.push_back(i);
    if (!todo.empty()) reading.emplace(jobs, todo, WorkerCount(options));
    try {
      store.emplace(options.catalogue, Access::kWrite, options.make_folder);
      known = store->AllKnown();
    } catch (...) {
      if (reading) reading->End(true);
      throw;
    }
    if (!known.empty()) {
      // Another scan made it first and has recorded disks since: this one starts again as any
      // scan into a catalogue that holds disks.
      if (reading) reading->End(true);
      reading.reset();
      todo.clear();
    }
  } else {
    known = store->AllKnown();
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "quorvent-catalogue: %s\n", quorvent::TerminalText(problem).c_str());
  }
  ScanProgress progress(jobs.size());
  progress.PassedOver(passed, options.verbose);
  // What is unchanged is told at once; only the rest is read.
  std::size_t changing = 0;  // of them, the jobs new to the catalogue or of another size or time
  if (reading) {
    changing = todo.size();
  } else {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      auto kept = known.find(jobs[i].path);
      std::optional<JobOutcome> unchanged =
          kept == known.end() ? std::nullopt : UnchangedJob(jobs[i], kept->second, options.full);
      if (unchanged) {
        progress.Done(jobs[i], *unchanged);
      } else {
        todo.push_back(i);
        if (kept == known.end() || !options.full || !UnchangedJob(jobs[i], kept->second, false)) {
          ++changing;
        }
      }
    }
  }
  bool store_failed = false;
  std::size_t finished = 0;
  if (!todo.empty()) {
    std::size_t kept = 0;
    for (const auto& [path, disks] : known) kept += disks.size();
    std::optional<DeferredIndexes> deferred;
    if (WorthDeferringIndexes(changing, kept)) {
      deferred.emplace(*store, WorthDeferringText(changing));
    }
    if (!reading) reading.emplace(jobs, todo, WorkerCount(options));
    try {
      Checkpointer checkpointer(options.catalogue, *store);
      finished = KeepWhatWorkersSend(*store, jobs, todo, known, progress, reading->workers());
      if (deferred) deferred->Finish();
    } catch (const StoreError& error) {
      progress.Line(std::string("quorvent-catalogue: ") + error.what());
      store_failed = true;
    }
    // After a failure to write, the workers are ended with their groups as they are left.
    reading->End(store_failed);
  }

  if (todo.empty()) SweepScanScratch();
  std::size_t missing = todo.size() - finished;
  if (missing && !store_failed) {
    progress.Line("quorvent-catalogue: " + std::to_string(missing) +
                  (missing == 1 ? " image was" : " images were") +
                  " not read: a worker ended early");
  }
  if (!problems.empty()) {
    progress.Line("quorvent-catalogue: " + std::to_string(problems.size()) +
                  (problems.size() == 1 ? " path was" : " paths were") +
                  " not scanned (each is named above)");
  }
  progress.Finish();
  if (jobs.empty()) {
    std::fprintf(stderr, "quorvent-catalogue: no diskette image was found in what was named\n");
    return 1;
  }
  return store_failed || missing || progress.failed() || progress.changed_in_place() ||
                 !problems.empty()
             ? 1
             : 0;
}

}  // namespace catalogue
