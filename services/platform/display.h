#pragma once
// What shows the text screen: a terminal, or nothing at all (headless). The screen model never
// calls a display; the screen service hands it a view of the model before every wait.

#include <cstdint>
#include <memory>
#include <span>

namespace quorvent {

/// One character cell: a code page 437 byte and a PC text attribute (blink, background, fore).
struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { kUnderline, kHalfBlock };

/// What a display can do, fixed for the whole run, and what it showed at start.
struct DisplayCapabilities {
  bool colour_graphics = true;  ///< graphics mode 1 (and 40 columns) exist
  bool rows_43 = true;          ///< 80 x 43 can be set
  bool rows_50 = true;          ///< 80 x 50 can be set
  int start_rows = 25;
  int start_columns = 80;
};

/// A picture of the text screen as it is to be shown.
struct ScreenView {
  int width = 80;
  int height = 25;
  std::span<const Cell> cells;  ///< row by row, width * height cells
  int cursor_row = 1;           ///< 1-based
  int cursor_column = 1;        ///< 1-based, at most width
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::kUnderline;
};

class Display {
 public:
  virtual ~Display() = default;
  virtual DisplayCapabilities Capabilities() const = 0;
  /// Shows the picture; called before every wait, never byte by byte.
  virtual void Show(const ScreenView& view) = 0;
  /// Sounds the bell.
  virtual void Bell() = 0;
  /// Lends the terminal to the interpreter while it runs: its own input mode for that time (keys
  /// typed meanwhile stay queued, neither echoed nor edited), the cursor shown.
  virtual void Suspend() = 0;
  /// Takes the terminal again after Suspend; the next Show draws everything.
  virtual void Resume() = 0;
  /// The end of the run: the terminal exactly as it was found. Safe to call more than once.
  virtual void Restore() = 0;
};

/// The display for no terminal: the model is kept, nothing is drawn.
std::unique_ptr<Display> MakeHeadlessDisplay();

}  // namespace quorvent
