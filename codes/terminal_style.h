#pragma once
// How a cell's PC text attribute looks on a terminal: which colour pair, bold and blink. Pure,
// so the mapping is tested without a terminal.

#include <cstdint>
#include <utility>

namespace quorvent {

/// What the terminal can show: 16 colours (bright foregrounds as colours 8 to 15), 8 colours
/// (bright foregrounds as bold), or none.
enum class ColourDepth { kMonochrome, kEight, kSixteen };

struct CellStyle {
  int colour_index = 0;  ///< 0 to ColourCount - 1; 0 is light grey on black
  bool bold = false;
  bool blink = false;
  bool reverse = false;  ///< monochrome: a cell with a background
};

/// The number of colour combinations the depth needs (16 x 8, 8 x 8, or 1).
int ColourCount(ColourDepth depth);

/// Attribute bits: 7 blink, 6-4 background, 3-0 foreground.
CellStyle StyleForAttribute(std::uint8_t attribute, ColourDepth depth);

/// The terminal's colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
/// 7 white, plus 8 for bright) of combination `colour_index`: foreground, background.
std::pair<int, int> TerminalColours(int colour_index, ColourDepth depth);

}  // namespace quorvent
