#pragma once
// Puts a printed stream on pages while it is read: continuous paper cut at its perforations, or
// each label of the stream in the next cell of a sheet of label stock. Memory holds one page.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheets/interpreter.h"
#include "sheets/label_templates.h"
#include "sheets/render.h"

namespace quorvent::sheets {

/// The paper feed of one label of the label job: 13 line ends of 14/216 inch and 31 of 15/216.
inline constexpr std::int64_t kLabelPitch = 13 * 14 + 31 * 15;
/// How far the head prints before the printer breaks the line: 80 columns at 10 characters per
/// inch, whatever paper is drawn.
inline constexpr std::int64_t kPrinterLineWidth = 80 * kNormalAdvance;
/// The most pages (or sheets) drawn; a longer stream is refused rather than filling the disk.
inline constexpr std::int64_t kMaxPages = 100000;

/// The label's print area, in inches from its top of form and the left margin: from the first
/// frame rule's dots to the closing rule's, and as wide as the 45 condensed columns of the file
/// area.
struct LabelArea {
  double left, top, width, height;
};
LabelArea LabelPrintArea();

/// Hands a finished page on; an error stops the job.
using PageOut = std::function<std::optional<std::string>(const Page&)>;
/// A note for the user about the job (labels scaled or cut), one line without its line end.
using NoteOut = std::function<void(const std::string&)>;

/// A label drawn smaller than the others so that all its ink stays within its cell.
struct SmallerLabel {
  std::int64_t label = 0;  ///< its place in the stream's labels, from 0
  std::int64_t sheet = 0;  ///< the sheet it is on, from 0
  int cell = 0;            ///< its cell on that sheet, from 0
  int percent = 100;       ///< its size, of the size the other labels are drawn at
};

class PaperLayout {
 public:
  virtual ~PaperLayout() = default;
  /// The paper the printer is given.
  virtual PaperGeometry geometry() const = 0;
  virtual PageSize page_size() const = 0;
  /// Takes the next glyphs and run starts of the stream, as the printer made them.
  virtual std::optional<std::string> Take(const std::vector<PlacedGlyph>& glyphs,
                                          const std::vector<RunStart>& starts) = 0;
  /// The labels drawn smaller so far, in order.
  virtual const std::vector<SmallerLabel>& smaller_labels() const = 0;
  /// Hands on the last page that holds ink; paper fed past it is not drawn.
  virtual std::optional<std::string> Finish() = 0;
};

/// Continuous paper, in inches: `margin` is the left margin and the first line's distance below
/// the top of each page.
struct ContinuousPaper {
  double width = 8.5;
  double page_length = static_cast<double>(kLabelPitch) / kUnitsPerInchDown;
  double margin = 0.25;
};
std::unique_ptr<PaperLayout> MakeContinuousLayout(const ContinuousPaper& paper, PageOut out);

/// Label sheets: each label goes into the next cell from cell `first_cell` (from 1) of the first
/// sheet on. A label starts with its first code (StartKind::kLabel) and takes its cell whatever
/// its length; a stream without those codes has one label every `pitch` (printer units) of
/// paper feed. A label whose ink would leave its cell is drawn smaller, whole.
struct LabelSheets {
  LabelTemplate sheet;
  std::int64_t pitch = kLabelPitch;
  int first_cell = 1;
  bool outlines = false;  ///< draw every cell's outline
  /// The cells the labels go into, one for each label in order, counted from 0 over all sheets
  /// (sheet * cells a sheet + cell); labels past the list take the cells after its last. Empty:
  /// from `first_cell` on.
  std::vector<std::int64_t> cells;
  /// The printer's calibration, applied to everything drawn on a sheet: a point p of the sheet
  /// (inches from its top-left corner) is drawn at offset + scale * p.
  double offset_x = 0, offset_y = 0;
  double scale = 1;
};

/// The sheet of `sheets.sheet` for holding against label stock: each cell's outline and number,
/// and a millimetre ruler along each edge of the paper, with the calibration applied.
Page AlignmentSheet(const LabelSheets& sheets);
std::unique_ptr<PaperLayout> MakeSheetLayout(const LabelSheets& sheets, PageOut out, NoteOut note);

}  // namespace quorvent::sheets
