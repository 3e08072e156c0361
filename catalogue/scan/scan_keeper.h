#pragma once
// The writer's side of a scan: this process alone keeps what the workers read, one disk a
// transaction, in the order of the jobs' paths.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_progress.h"
#include "catalogue/scan/scan_workers.h"
#include "collection/store.h"

namespace catalogue {

/// Keeps what `workers` send for the jobs `todo` (places in `jobs`) as it comes, until the last
/// one has closed its pipe, and shows each job's end on `progress`; `known`: the disks kept for
/// each path before the scan. Jobs are kept in the order of their paths, whichever worker ends
/// first, so that the disks new to the catalogue take their ids in that order. Gives the number
/// of jobs finished (fewer when a worker ended early). Throws StoreError when the catalogue
/// cannot be written.
std::size_t KeepWhatWorkersSend(Store& store, const std::vector<ScanJob>& jobs,
                                const std::vector<std::size_t>& todo,
                                const std::map<std::string, std::vector<KnownDisk>>& known,
                                ScanProgress& progress, std::vector<Worker>& workers);

}  // namespace catalogue
