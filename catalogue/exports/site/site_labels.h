#pragma once
// The picture of a disk's label on the site: the bytes `labels` would print for it, put on a
// strip of continuous paper as wide as the label and drawn by the renderer of sheets/, at 1.5
// times the screen's 96 pixels an inch so that the page shows it at its printed size and sharp
// on a dense screen. The renderer's picture is written as a grey PNG, quickly compressed: the
// ink is black, and a site of ten thousand labels is drawn in seconds.

#include <optional>
#include <string>

#include "catalogue/exports/site/site_model.h"
#include "collection/disk_record.h"

namespace catalogue {

/// The label's printer stream for `disk` (its note's answers, the date it carries), or nothing
/// when `labels` would refuse it, with the reason in `why`.
std::optional<std::string> LabelStream(const SiteDisk& disk, const DiskRecord& record,
                                       std::string& why);

/// What a picture is made from: the stream and how it is drawn, for its fingerprint.
std::string PictureSource(const std::string& stream);

/// The PNG of `stream`; StoreError when it cannot be drawn. Safe to call from several threads.
std::string LabelPicture(const std::string& stream);

}  // namespace catalogue
