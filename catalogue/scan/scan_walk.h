#pragma once
// What a scan reads: the jobs for the paths the user named, found before any worker starts.

#include <string>
#include <vector>

#include "catalogue/scan/scan_job.h"
#include "catalogue/scan/scan_options.h"

namespace catalogue {

/// The jobs for what the user named: a folder's images and archives (recursively, in name
/// order, links to folders not followed), a file named as itself whatever its extension, a
/// device or a folder given as a drive as one disk. Each path once; a path where nothing is, or
/// that is none of these (a FIFO), and what a walk could not read go to `problems`, with the
/// reason; the files of a folder passed over as no image go to `passed`.
std::vector<ScanJob> Plan(const ScanOptions& options, std::vector<std::string>& problems,
                          std::vector<std::string>& passed);

/// True when the catalogue is not there yet and no path named is it, a file beside it, or a
/// folder it would be in: nothing in it can tell a disk unchanged, and no walk meets it, so the
/// jobs and what the workers read are the same whether it is made before they start or while
/// they read.
bool CatalogueOutOfReach(const ScanOptions& options);

}  // namespace catalogue
