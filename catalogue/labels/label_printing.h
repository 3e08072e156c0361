#pragma once
// A labels run onto a printer: the job sent as key 3 sends it, to the destination --printer
// names (a spool file is replaced only once the job is complete), and the labels recorded.

#include <string>
#include <vector>

#include "catalogue/labels/label_choice.h"
#include "catalogue/labels/label_job.h"
#include "collection/store.h"

namespace catalogue {

/// Sends `labels` to `destination` ("-": standard output, never a terminal) and, unless
/// `dry_run`, records them as printed on `date`. Throws StoreError, with what the printer
/// said, when the job fails; a spool file is then left as it was.
void PrintOnPrinter(Store& store, const std::string& destination,
                    const std::vector<DiskLabel>& labels, const LabelDate& date, bool dry_run);

}  // namespace catalogue
