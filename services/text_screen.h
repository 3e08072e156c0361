#pragma once
// The text screen as a plain object: cells, print position, colours, cursor mark, the scrolling
// text window (rows 1 to H-1) and the last row (H). It never touches a terminal; the screen
// service shows it through a Display before every wait. Refused values raise error 5.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/display.h"
#include "services/print_list.h"

namespace quorvent {

class TextScreen {
 public:
  explicit TextScreen(const DisplayCapabilities& capabilities);

  int width() const { return width_; }
  int height() const { return height_; }
  int row() const { return row_; }
  /// PrintColumn: 1 to width + 1; width + 1 means the row is full.
  int column() const { return column_; }
  int mode() const { return mode_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t attribute() const { return attribute_; }
  bool cursor_shown() const { return cursor_shown_; }
  const DisplayCapabilities& capabilities() const { return capabilities_; }
  /// 1-based.
  const Cell& At(int row, int column) const;
  /// The characters of one row (1-based) as they stand, for tests and reports.
  std::string_view RowText(int row) const;
  /// How often the bell has sounded; the service rings the display for every new one.
  int bells() const { return bells_; }

  void MoveCursor(std::optional<int> row, std::optional<int> column = {},
                  std::optional<int> cursor_shown = {});
  void SetColors(int foreground, int background);
  void SetScreenMode(int mode);
  void SetTextSize(int columns, int rows);
  void EraseScreen();
  /// A text item of a print statement: fit rule, the bytes, a line end when asked.
  void Write(std::string_view text, LineEnd line_end);
  /// A space item of a print statement.
  void Spaces(int count);
  /// One byte of output with its screen effect (glyph, bell, tab, line end, cursor moves).
  void PutByte(std::uint8_t byte);
  /// One byte of another program's console output, as a terminal takes it: CR to column 1 of
  /// the same row, LF to the next row in the same column, BS one column left, BEL the bell, TAB
  /// to the next multiple of 8; every other byte is a glyph, wrapping at the end of the row.
  void PutConsoleByte(std::uint8_t byte);
  /// A line end: column 1 of the next row, scrolling the text window at its bottom.
  void LineEnd();
  /// Puts the print position anywhere on the screen, as a program run from here left it.
  void SetPrintPosition(int row, int column);

  /// The key legend on the last row, shown by the line editor with Ctrl-T.
  bool legend_shown() const { return legend_shown_; }
  void ShowKeyLegend(bool shown);

  /// The cursor mark whatever the visibility setting says (line editor, interpreter run).
  void ForceCursor(bool forced) { cursor_forced_ = forced; }
  bool cursor_forced() const { return cursor_forced_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  ScreenView View() const;

  /// The mode and size found at start come back, and a shown legend is erased.
  void RestoreStartState();

 private:
  Cell& CellAt(int row, int column);
  void BlankRow(int row, std::uint8_t attribute);
  void Resize(int columns, int rows);
  void DrawLegend();
  void ScrollWindow();
  void PutGlyph(std::uint8_t byte);
  void Tab();
  void LineFeed();
  bool CanShowRows(int rows) const;
  int WindowBottom() const { return height_ - 1; }

  DisplayCapabilities capabilities_;
  int width_;
  int height_;
  std::vector<Cell> cells_;
  mutable std::string row_text_;
  int row_ = 1;
  int column_ = 1;
  int mode_ = 0;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 0x07;
  bool cursor_shown_ = false;
  bool cursor_forced_ = false;
  CursorShape cursor_shape_ = CursorShape::kUnderline;
  bool legend_shown_ = false;
  int bells_ = 0;
};

}  // namespace quorvent
