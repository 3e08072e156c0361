/*
 * Turns a disk into the printer bytes of its label, and such bytes into a grey PNG. LabelStream
 * builds the bytes from the disk's summary and record; LabelPicture runs them through a printer
 * interpreter, lays the glyphs out on a strip of paper, draws the pages and encodes the surface.
 * PictureSource names the drawing settings ahead of the same bytes, so that a change of either
 * shows in a fingerprint. A label that is refused comes back as no value with a reason, while a
 * drawing that fails throws StoreError. Calls share no variables of this code: the layout,
 * interpreter and PNG writer are made anew each time.
 */
#include "catalogue/exports/site/site_labels.h"

#include <cairo.h>
#include <png.h>
#include <pngconf.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "catalogue/exports/site/site_model.h"
#include "catalogue/labels/label_job.h"
#include "collection/sqlite_db.h"
#include "sheets/interpreter.h"
#include "sheets/paper_layout.h"
#include "sheets/render.h"

namespace catalogue {
namespace {

// A strip of paper as wide as the label with its quarter-inch margin on either side.
constexpr double kPictureWidthInches = 3.25;
constexpr double kPictureMarginInches = 0.25;
// At this density the strip of 3.25 inches comes to 468 pixels across.
constexpr double kPictureDpi = 144;

// The pages `stream` prints on the strip, one a label.
std::vector<quorvent::sheets::Page> PrintedPages(const std::string& stream,
                                                 quorvent::sheets::PageSize& size) {
  quorvent::sheets::ContinuousPaper paper;
  paper.width = kPictureWidthInches;
  paper.margin = kPictureMarginInches;
  std::vector<quorvent::sheets::Page> pages;
  // The layout hands over its pages through this callback, which copies each one and returns no
  // error. It holds `pages` by reference, so the layout must not be used after this function ends.
  auto layout = quorvent::sheets::MakeContinuousLayout(
      paper, [&pages](const quorvent::sheets::Page& page) -> std::optional<std::string> {
        pages.push_back(page);
        return std::nullopt;
      });
  quorvent::sheets::EscpInterpreter printer(layout->geometry());
  printer.Feed({reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()});
  // The glyphs are taken only after the whole stream was fed. Finish() is skipped when Take()
  // failed, so the first error is the one reported.
  std::optional<std::string> error = layout->Take(printer.glyphs(), printer.run_starts());
  if (!error) error = layout->Finish();
  if (error) throw StoreError("cannot draw a label: " + *error);
  size = layout->page_size();
  return pages;
}

// Frees both libpng structures on every way out of GreyPng, the throws included. `info` stays null
// until it is made, which png_destroy_write_struct accepts.
struct PngDeleter {
  png_structp png;
  png_infop info;
  ~PngDeleter() { png_destroy_write_struct(&png, &info); }
};

// libpng calls this with each piece of output; the io pointer is the string that GreyPng gave to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// The picture as an 8-bit grey PNG, each row filtered by its left neighbour: labels are black
// dots on white, which this compresses well at little cost.
std::string GreyPng(cairo_surface_t* surface) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  std::string out;
  PngDeleter png{png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr),
                 nullptr};
  if (!png.png || !(png.info = png_create_info_struct(png.png))) throw StoreError("out of memory");
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  // libpng reports an error by jumping back to here, where it becomes a StoreError. Nothing with a
  // destructor is declared below this line, because a jump over one is undefined; keep new strings
  // and vectors above it.
  if (setjmp(png_jmpbuf(png.png))) throw StoreError("cannot write a label picture");
  png_set_write_fn(png.png, &out, AppendBytes, nullptr);
  png_set_IHDR(png.png, png.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png.png, 3);
  // PNG counts pixels to the metre: 144 / 0.0254 is 5669.29, and adding 0.5 before the cast rounds
  // it to 5669.
  png_set_pHYs(png.png, png.info, static_cast<png_uint_32>(kPictureDpi / 0.0254 + 0.5),
               static_cast<png_uint_32>(kPictureDpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
  png_write_info(png.png, png.info);
  for (int y = 0; y < height; ++y) {
    // Rows are `stride` bytes apart, which cairo may make more than four bytes a pixel, so the
    // start of a row must not be worked out from the width.
    const auto* line = reinterpret_cast<const std::uint32_t*>(pixels + y * stride);
    // RGB24 keeps each pixel in a 32-bit word; the ink is grey, so green stands for all three.
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = (line[x] >> 8) & 0xFF;
    png_write_row(png.png, row.data());
  }
  png_write_end(png.png, nullptr);
  return out;
}

}  // namespace

std::optional<std::string> LabelStream(const SiteDisk& disk, const DiskRecord& record,
                                       std::string& why) {
  LabelAnswersText answers;
  answers.name = disk.name;
  answers.comment1 = disk.comment1;
  answers.comment2 = disk.comment2;
  DiskLabel label;
  if (auto refused = MakeDiskLabel(record, disk.id, answers, label)) {
    why = *refused;
    return std::nullopt;
  }
  // The date comes from the summary and not from the clock; today's date would change the stream,
  // and with it the picture's fingerprint, every day.
  return LabelBytes({label}, disk.label_date);
}

// The settings make a first line, "grey png 144.000000 3.250000", and the raw stream follows it.
std::string PictureSource(const std::string& stream) {
  return "grey png " + std::to_string(kPictureDpi) + " " + std::to_string(kPictureWidthInches) +
         "\n" + stream;
}

std::string LabelPicture(const std::string& stream) {
  quorvent::sheets::PageSize size;
  const std::vector<quorvent::sheets::Page> pages = PrintedPages(stream, size);
  std::string error;
  quorvent::sheets::SurfacePtr surface =
      quorvent::sheets::DrawPages(pages, size, kPictureDpi, error);
  if (!surface) throw StoreError("cannot draw a label: " + error);
  return GreyPng(surface.get());
}

}  // namespace catalogue
