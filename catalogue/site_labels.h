#pragma once
// The picture of a disk's label on the site: the bytes `labels` would print for it, drawn by the
// preview's renderer on a strip of continuous paper as wide as the label, at 1.5 times the screen's
// 96 pixels an inch so that the page shows it at its printed size and sharp on a dense screen.

#include <optional>
#include <string>

#include "catalogue/disk_record.h"
#include "catalogue/site_model.h"

namespace catalogue {

/// The label's printer stream for `disk` (its note's answers, the date it carries), or nothing
/// when `labels` would refuse it (a disk that could not be read has no listing to print).
std::optional<std::string> LabelStream(const SiteDisk& disk, const DiskRecord& record);

/// What a picture is made from: the stream and how it is drawn, for its fingerprint.
std::string PictureSource(const std::string& stream);

/// Draws `stream` as a PNG at `path` (written whole, or not at all); StoreError on failure.
void DrawLabelPicture(const std::string& stream, const std::string& path);

}  // namespace catalogue
