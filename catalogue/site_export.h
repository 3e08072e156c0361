#pragma once
// export --format html -o DIR: the collection as a static web site that opens from its folder.

#include <string>

#include "catalogue/store.h"

namespace catalogue {

/// Writes the site of `store` into `folder`, again only what changed since the last export
/// there; progress on standard error when it is a terminal, and a closing line of counts.
void ExportSite(Store& store, const std::string& folder);

}  // namespace catalogue
