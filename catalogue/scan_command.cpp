// scan: every image, archive, folder or device named becomes a disk of the catalogue.

#include <optional>
#include <string>
#include <vector>

#include "catalogue/arguments.h"
#include "catalogue/commands.h"
#include "catalogue/scan/scan.h"
#include "catalogue/scan/scan_options.h"
#include "collection/store.h"

namespace catalogue {

// Fills ScanOptions from the flags and operands and returns what RunScan gives. A bad worker count
// or a missing PATH throws UsageError before the scan starts.
int RunScanCommand(CommandContext& context) {
  ScanOptions options;
  options.catalogue = CataloguePath(context.catalogue, &options.make_folder);
  options.folders_are_drives = context.arguments.Flag("--drive");
  options.full = context.arguments.Flag("--full");
  options.verbose = context.arguments.Flag("--verbose");
  if (std::optional<std::string> jobs = context.arguments.Value("--jobs")) {
    // The tests run left to right, so std::stoi sees only one to four digits and can neither throw
    // nor overflow: "0" and "12345" are refused, "0008" gives 8.
    if (jobs->empty() || jobs->find_first_not_of("0123456789") != std::string::npos ||
        jobs->size() > 4 || std::stoi(*jobs) < 1) {
      throw UsageError("--jobs takes a number of workers from 1");
    }
    options.workers = std::stoi(*jobs);
  }
  options.paths = context.arguments.Operands();
  if (options.paths.empty()) throw UsageError("scan needs a PATH");
  return RunScan(options);
}

}  // namespace catalogue
