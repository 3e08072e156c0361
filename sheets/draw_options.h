#pragma once
// What a drawing of a printer stream is to be: what to draw, on which paper, and where to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sheets/paper_layout.h"

namespace quorvent::sheets {

struct DrawOptions {
  std::string output = "preview.pdf";  ///< "-" for standard output
  /// A command that gets the drawing on its standard input instead of a file; run only for a
  /// stream that prints something.
  std::optional<std::string> print_command;
  bool png = false;
  double dpi = 300;
  std::optional<std::string> input;  ///< none: standard input
  ContinuousPaper paper;
  std::optional<std::string> template_name;
  std::string template_folder;  ///< empty: QUORVENT's own templates and glabels-data's
  std::int64_t label_pitch = kLabelPitch;
  int first_cell = 1;
  /// The cells the labels go into, counted from 0 over all sheets; empty: from first_cell on.
  std::vector<std::int64_t> cells;
  bool outlines = false;
  /// The PDF's searchable text under the dots; off only to measure what it costs.
  bool text_layer = true;
  /// The printer's calibration, applied when drawing on sheets: everything moves by the offset
  /// (millimetres, right and down) and is drawn `scale` times its size from the sheet's corner.
  double offset_x_mm = 0, offset_y_mm = 0;
  double scale = 1;
  /// Draw the template's alignment sheet instead of a stream.
  bool alignment = false;
  bool list_templates = false;
  bool list_all = false;
};

}  // namespace quorvent::sheets
