#include "codes/terminal_style.h"

namespace quorvent {
namespace {

// PC colour numbers (blue 1, red 4) against the terminal's (red 1, blue 4).
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Combinations are numbered so that light grey on black, the screen's normal colours, is 0: a
// terminal with exactly 64 colour pairs then draws it in its default pair.
int ForegroundCode(int foreground) { return foreground ^ 7; }

}  // namespace

int ColourCount(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kSixteen:
      return 128;
    case ColourDepth::kEight:
      return 64;
    case ColourDepth::kMonochrome:
      return 1;
  }
  return 1;
}

CellStyle StyleForAttribute(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0f;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kSixteen:
      style.colour_index = background * 16 + ForegroundCode(foreground);
      break;
    case ColourDepth::kEight:
      style.colour_index = background * 8 + ForegroundCode(foreground & 7);
      style.bold = foreground >= 8;
      break;
    case ColourDepth::kMonochrome:
      style.bold = foreground >= 8;
      style.reverse = background != 0;
      break;
  }
  return style;
}

std::pair<int, int> TerminalColours(int colour_index, ColourDepth depth) {
  const int per_background = depth == ColourDepth::kSixteen ? 16 : 8;
  const int foreground = ForegroundCode(colour_index % per_background);
  const int background = (colour_index / per_background) & 7;
  return {kTerminalColour[foreground & 7] + (foreground & 8), kTerminalColour[background]};
}

}  // namespace quorvent
