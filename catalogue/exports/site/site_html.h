#pragma once
// The pages of the collection's web site as HTML text: the index of every disk as a card, a page
// for each disk, the duplicates and the images that could not be read, and the search index the
// site's script reads. Every text that comes from a disk, a note or a path is escaped here.

#include <cstdint>
#include <map>
#include <string>

#include "catalogue/exports/site/site_model.h"
#include "collection/disk_record.h"

namespace catalogue {

/// The index: the collection's counts, the search box and a card for each disk. `refused`
/// holds the disks that have no label picture, with the reason `labels` gives for each.
std::string IndexPage(const SiteModel& model, const std::map<std::int64_t, std::string>& refused);

/// The page of `disk`, whose record is `record`; `refused` says why it has no label picture,
/// when it has none.
std::string DiskPage(const SiteModel& model, const SiteDisk& disk, const DiskRecord& record,
                     const std::string* refused);

/// The files several diskettes hold, and the images that are one diskette.
std::string DuplicatesPage(const SiteModel& model);

/// The images that could not be read, with the reasons.
std::string UnreadablePage(const SiteModel& model);

/// The search index: a script that sets `quorventIndex` to one JSON document, a script because
/// a page opened from a folder may not read a file of data.
std::string SearchIndex(const SiteModel& model);

}  // namespace catalogue
