/*
 * Turns a disk's record and note into printer bytes, and those bytes into a PNG. The string
 * LabelStream returns is the input of both PictureSource and DrawLabelPicture. The resolution and
 * width constants serve both of these, so changing either alters the fingerprint's text along with
 * the picture.
 */
#include "catalogue/site_labels.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "catalogue/label_job.h"
#include "catalogue/sqlite_db.h"
#include "preview/draw_job.h"
#include "preview/options.h"

namespace catalogue {
namespace {

// A strip of paper as wide as the label with its quarter-inch margin on either side.
constexpr double kPictureWidthInches = 3.25;
constexpr double kPictureMarginInches = 0.25;
constexpr double kPictureDpi = 144;

}  // namespace

std::optional<std::string> LabelStream(const SiteDisk& disk, const DiskRecord& record) {
  LabelAnswersText answers;
  answers.name = disk.name;
  answers.comment1 = disk.comment1;
  answers.comment2 = disk.comment2;
  DiskLabel label;
  // A true result is a refusal; `label` is used only after a false one.
  if (MakeDiskLabel(record, disk.id, answers, label)) return std::nullopt;
  return LabelBytes({label}, disk.label_date);
}

std::string PictureSource(const std::string& stream) {
  // std::to_string writes six decimals, so the first line reads "png 144.000000 3.250000".
  return "png " + std::to_string(kPictureDpi) + " " + std::to_string(kPictureWidthInches) + "\n" +
         stream;
}

void DrawLabelPicture(const std::string& stream, const std::string& path) {
  quorvent::preview::Options options;
  options.output = path;
  options.png = true;
  options.dpi = kPictureDpi;
  options.paper.width = kPictureWidthInches;
  options.paper.margin = kPictureMarginInches;
  // Declared before `job`, whose callback holds a reference to it, so that it is destroyed after
  // the job.
  std::string notes;
  quorvent::preview::DrawJob job(options, [&notes](const std::string& note) { notes += note; });
  std::optional<std::string> error = job.Start();
  if (!error) {
    error = job.Feed({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
  }
  std::size_t pages = 0;
  if (!error) error = job.Finish(pages);
  if (error) throw StoreError("cannot draw the label picture " + path + ": " + *error);
}

}  // namespace catalogue
