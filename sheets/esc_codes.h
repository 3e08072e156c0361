#pragma once
// How many bytes an ESC code takes, so that codes the preview does not draw are skipped whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvent::sheets {

/// The extent of one ESC code: `header` bytes (the code letter and its parameters, all needed to
/// act on it) followed by `data` bytes that are only skipped (bit-image columns, download data).
struct EscExtent {
  std::size_t header = 1;
  std::size_t data = 0;
};

/// Measures the ESC code whose bytes after the ESC start `after_esc` (at least the code letter).
/// Gives nullopt while more bytes are needed to know the extent. Codes not in the table take no
/// parameters, which is how a printer treats a letter it does not know.
std::optional<EscExtent> MeasureEscCode(std::span<const std::uint8_t> after_esc);

}  // namespace quorvent::sheets
