#pragma once
// export --format html -o DIR: the collection as a static web site that opens from its folder.

#include <string>
#include <vector>

#include "collection/store.h"

namespace catalogue {

/// Writes the site of `store` into `folder`, again only what changed since the last export
/// there; progress on standard error when it is a terminal, and a closing line of counts. Each
/// disk shows the sets of the DATs in `dat_files` that it holds roms of; a DAT that cannot be
/// read is refused (StoreError) before anything is written.
void ExportSite(Store& store, const std::string& folder,
                const std::vector<std::string>& dat_files = {});

}  // namespace catalogue
