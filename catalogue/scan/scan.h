#pragma once
// quorvent-catalogue scan: every image, archived image, folder or device named becomes a disk of
// the catalogue. What is unchanged since the last scan is told at once; the rest is read by a
// pool of worker processes, one per core: each is single-threaded (so the libdsk reader may fork
// from it safely) and reads and hashes its disks, while this process alone writes the catalogue,
// each disk in a transaction of its own, and shows the progress. A signal ends the workers with
// the program: every disk whose transaction ended is kept, and a half-recorded one is rolled back
// by SQLite.

#include "catalogue/scan/scan_options.h"

namespace catalogue {

/// Runs the scan; gives the exit status: 0, or 1 when any image could not be read or one had
/// changed in place (its bytes, not its size and time: said on standard error). A signal
/// that ends the program ends the workers with it (the program's signal plan).
int RunScan(const ScanOptions& options);

}  // namespace catalogue
