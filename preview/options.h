#pragma once
// quorvent-preview's command line: what to draw, on which paper, and where to.

#include <optional>

#include "sheets/draw_options.h"

namespace quorvent::preview {

/// Reads the arguments into `options`. Gives the exit status when the program is done already:
/// 0 after --help or --version, 2 after a usage message on standard error.
std::optional<int> ParseOptions(int argc, char** argv, sheets::DrawOptions& options);

}  // namespace quorvent::preview
