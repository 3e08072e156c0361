/*
 * Keeps a text screen in memory as rows of cells laid end to end and applies output bytes to it.
 * Write and Spaces feed PutByte; glyphs end in PutGlyph, which wraps through LineEnd, and that
 * scrolls the window when its bottom is reached. Rows and columns count from 1, and column_ may
 * rest at width_ + 1 until the next glyph wraps. The calls that set cursor, colours, mode or size
 * check their arguments before changing anything, so a refused call leaves the screen as it was.
 */
#include "services/text_screen.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "codes/control_codes.h"
#include "codes/error_numbers.h"
#include "services/errors.h"

namespace quorvent {
namespace {

// The same value that SetColors(7, 0) computes: 0 * 16 + 7.
constexpr std::uint8_t kDefaultAttribute = 0x07;

// The control bytes that act on the screen instead of showing a glyph.
namespace ctrl {
constexpr std::uint8_t kBell = quorvent::kBell, kBackspace = quorvent::kBackspace,
                       kTab = quorvent::kTab, kLineFeed = quorvent::kLineFeed, kHome = 11,
                       kFormFeed = 12, kCarriageReturn = quorvent::kCarriageReturn,
                       kCursorRight = 28, kCursorLeft = 29, kCursorUp = 30, kCursorDown = 31;
}  // namespace ctrl

bool OutOfByteRange(int value) { return value < 0 || value > 255; }

}  // namespace

// At least two rows are kept, so that the scrolling window above the last row is never empty.
// width_ and height_ must stay declared before cells_, whose size is computed from them.
TextScreen::TextScreen(const DisplayCapabilities& capabilities)
    : capabilities_(capabilities),
      width_(std::clamp(capabilities.start_columns, 1, 255)),
      height_(std::clamp(capabilities.start_rows, 2, 255)),
      cells_(static_cast<std::size_t>(width_) * height_) {}

// On an 80-column screen row 2, column 1 is index 80. The caller must keep column within width_,
// so a full row's column_ of width_ + 1 may not be passed.
const Cell& TextScreen::At(int row, int column) const {
  return cells_[static_cast<std::size_t>(row - 1) * width_ + (column - 1)];
}

Cell& TextScreen::CellAt(int row, int column) {
  return cells_[static_cast<std::size_t>(row - 1) * width_ + (column - 1)];
}

// The view points into row_text_, so the next call overwrites what an earlier one returned.
std::string_view TextScreen::RowText(int row) const {
  row_text_.clear();
  for (int column = 1; column <= width_; ++column) {
    row_text_.push_back(static_cast<char>(At(row, column).glyph));
  }
  return row_text_;
}

void TextScreen::MoveCursor(std::optional<int> row, std::optional<int> column,
                            std::optional<int> cursor_shown) {
  // While the legend is shown, its row is closed to the cursor.
  const int last_row = legend_shown_ ? height_ - 1 : height_;
  if (row && (OutOfByteRange(*row) || *row < 1 || *row > last_row)) {
    RaiseError(kIllegalFunctionCall);
  }
  if (column && (OutOfByteRange(*column) || *column < 1 || *column > width_)) {
    RaiseError(kIllegalFunctionCall);
  }
  if (cursor_shown && *cursor_shown != 0 && *cursor_shown != 1) RaiseError(kIllegalFunctionCall);
  if (row) row_ = *row;
  if (column) column_ = *column;
  if (cursor_shown) cursor_shown_ = *cursor_shown == 1;
}

void TextScreen::SetColors(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    RaiseError(kIllegalFunctionCall);
  }
  foreground_ = foreground;
  background_ = background;
  // Foreground modulo 16 fills the low four bits, background modulo 8 the next three, and a
  // foreground from 16 up sets the top bit. SetColors(20, 1) gives 16 + 4 + 128 = 148; background
  // 9 gives the same as 1.
  attribute_ = static_cast<std::uint8_t>((background % 8) * 16 + (foreground % 16) +
                                         (foreground >= 16 ? 128 : 0));
}

void TextScreen::SetScreenMode(int mode) {
  // Setting the current mode again keeps the screen's contents and the print position.
  if (mode == mode_) return;
  if (mode != 0 && !(mode == 1 && capabilities_.colour_graphics)) {
    RaiseError(kIllegalFunctionCall);
  }
  mode_ = mode;
  // Both directions leave a 40 x 25 screen; text mode comes back in its default colours.
  if (mode == 0) SetColors(7, 0);
  width_ = 40;
  height_ = 25;
  cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{' ', kDefaultAttribute});
  if (legend_shown_) DrawLegend();
  row_ = 1;
  column_ = 1;
}

bool TextScreen::CanShowRows(int rows) const {
  // The height found at start can always be set again, and so can the standard height that it
  // shows as to a probe of rows 50 and 43: the end of the run gives that back on every display.
  const int start_rows = std::clamp(capabilities_.start_rows, 2, 255);
  // A start height of 60 counts as 50, so 25, 50 and 60 rows are accepted whatever the capability
  // flags say.
  const int found_rows = start_rows >= 50 ? 50 : start_rows >= 43 ? 43 : 25;
  return rows == 25 || rows == start_rows || rows == found_rows ||
         (rows == 43 && capabilities_.rows_43) || (rows == 50 && capabilities_.rows_50);
}

void TextScreen::SetTextSize(int columns, int rows) {
  if (OutOfByteRange(columns) || OutOfByteRange(rows)) RaiseError(kIllegalFunctionCall);
  // An unchanged size returns before the checks and erases nothing.
  if (columns == width_ && rows == height_) return;
  const bool columns_ok = columns == 80 || (columns == 40 && capabilities_.colour_graphics);
  if (!columns_ok || !CanShowRows(rows)) RaiseError(kIllegalFunctionCall);
  Resize(columns, rows);
  // Resize filled every row with the default attribute; the last row takes the current colours
  // instead.
  BlankRow(height_, attribute_);
  if (legend_shown_) DrawLegend();
  row_ = 1;
  column_ = 1;
}

// Old contents are lost, and row_ and column_ are not adjusted: callers must set them afterwards,
// or they could lie outside a smaller screen.
void TextScreen::Resize(int columns, int rows) {
  width_ = columns;
  height_ = rows;
  cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{' ', kDefaultAttribute});
}

void TextScreen::BlankRow(int row, std::uint8_t attribute) {
  std::fill_n(cells_.begin() + static_cast<std::ptrdiff_t>(row - 1) * width_, width_,
              Cell{' ', attribute});
}

void TextScreen::EraseScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  if (legend_shown_) DrawLegend();
  row_ = 1;
  column_ = 1;
}

void TextScreen::Write(std::string_view text, quorvent::LineEnd line_end) {
  // column_ - 1 is the number of columns already used: 0 at the start of a row, width_ when it is
  // full.
  if (ItemNeedsNewLine(column_ - 1, width_, static_cast<int>(text.size()))) LineEnd();
  for (char byte : text) PutByte(static_cast<std::uint8_t>(byte));
  if (line_end == kLineEnd) LineEnd();
}

void TextScreen::Spaces(int count) {
  // Counting down means that a count of zero or less prints nothing.
  for (int i = SpaceItemCount(count, width_); i > 0; --i) PutByte(' ');
}

void TextScreen::PutByte(std::uint8_t byte) {
  switch (byte) {
    case ctrl::kBell:
      ++bells_;
      return;
    case ctrl::kTab:
      Tab();
      return;
    case ctrl::kLineFeed:
    // Each of the two bytes is a whole line end here, so a CR LF pair advances twice;
    // PutConsoleByte treats them separately.
    case ctrl::kCarriageReturn:
      LineEnd();
      return;
    case ctrl::kHome:
      row_ = 1;
      column_ = 1;
      return;
    case ctrl::kFormFeed:
      EraseScreen();
      return;
    case ctrl::kCursorRight:
      if (column_ < width_) {
        // At the right edge the cursor goes on to the next row, but not past the bottom of the
        // window, and on the last row it stays put.
        ++column_;
      } else if (row_ < height_ - 1) {
        ++row_;
        column_ = 1;
      }
      return;
    case ctrl::kCursorLeft:
      if (column_ > 1) {
        // From the full-row position 81 of an 80-column screen this gives 80.
        column_ = std::min(column_, width_ + 1) - 1;
      } else if (row_ != 1 && row_ != height_) {
        --row_;
        column_ = width_;
      }
      return;
    case ctrl::kCursorUp:
      // A cursor on the last row does not move up into the window; cursor down does not move it
      // either.
      if (row_ != 1 && row_ != height_) --row_;
      return;
    case ctrl::kCursorDown:
      if (row_ < height_ - 1) ++row_;
      return;
    default:
      PutGlyph(byte);
  }
}

void TextScreen::PutConsoleByte(std::uint8_t byte) {
  switch (byte) {
    case ctrl::kBell:
      ++bells_;
      return;
    case ctrl::kBackspace:
      column_ = std::min(column_, width_ + 1);
      if (column_ > 1) --column_;
      return;
    case ctrl::kTab:
      Tab();
      return;
    case ctrl::kLineFeed:
      LineFeed();
      return;
    case ctrl::kCarriageReturn:
      column_ = 1;
      return;
    default:
      PutGlyph(byte);
  }
}

void TextScreen::PutGlyph(std::uint8_t byte) {
  // The wrap waits for the next glyph: after 80 glyphs on an 80-column row column_ is 81 and row_
  // is unchanged, so a line end that follows moves down one row, not two.
  if (column_ > width_) LineEnd();
  CellAt(row_, column_) = Cell{byte, attribute_};
  ++column_;
}

// Spaces up to the next multiple of 8, at least one: from column 1 the next column is 9.
void TextScreen::Tab() {
  // The body runs before the test, so a tab at a multiple of 8 still advances. From a full
  // 80-column row the first space wraps, and the tab ends at column 9 of the new row.
  do {
    PutGlyph(' ');
  } while ((column_ - 1) % 8 != 0);
}

void TextScreen::LineFeed() {
  // LineEnd resets the column to 1, so it is saved and put back.
  const int column = column_;
  LineEnd();
  column_ = column;
}

void TextScreen::LineEnd() {
  column_ = 1;
  // Output that leaves the last row goes back into the window: with 25 rows, row 25 becomes 24,
  // which is the bottom, so the window scrolls.
  if (row_ >= height_) row_ = height_ - 1;
  if (row_ == WindowBottom()) {
    ScrollWindow();
  } else {
    ++row_;
  }
}

void TextScreen::ScrollWindow() {
  const auto row_cells = static_cast<std::ptrdiff_t>(width_);
  // Rows 2 to the window bottom move up by one; the last row, and so the legend, stays. The ranges
  // overlap, which std::copy allows because the destination starts before the source.
  std::copy(cells_.begin() + row_cells, cells_.begin() + row_cells * WindowBottom(),
            cells_.begin());
  BlankRow(WindowBottom(), attribute_);
}

// Clamps where MoveCursor raises, and accepts the last row and the full-row column width_ + 1.
void TextScreen::SetPrintPosition(int row, int column) {
  row_ = std::clamp(row, 1, height_);
  column_ = std::clamp(column, 1, width_ + 1);
}

void TextScreen::ShowKeyLegend(bool shown) {
  legend_shown_ = shown;
  if (shown) {
    DrawLegend();
  } else {
    // What stood on the last row before the legend is not brought back.
    BlankRow(height_, attribute_);
  }
}

void TextScreen::DrawLegend() {
  BlankRow(height_, attribute_);
  // Each key has a slot of 8 columns: 80 columns hold 10 keys, with key 2 at column 9 and key 10
  // at column 73. Only the glyph is set, so the digits keep the attribute from BlankRow.
  for (int key = 1; key <= width_ / 8; ++key) {
    const std::string number = std::to_string(key);
    for (std::size_t i = 0; i < number.size(); ++i) {
      CellAt(height_, (key - 1) * 8 + 1 + static_cast<int>(i)).glyph =
          static_cast<std::uint8_t>(number[i]);
    }
  }
}

// A full row's column of width_ + 1 is reported as width_, so the cursor mark lies on a real cell.
ScreenView TextScreen::View() const {
  return ScreenView{width_,
                    height_,
                    cells_,
                    row_,
                    std::min(column_, width_),
                    cursor_shown_ || cursor_forced_,
                    cursor_shape_};
}

void TextScreen::RestoreStartState() {
  if (legend_shown_) {
    legend_shown_ = false;
    BlankRow(height_, kDefaultAttribute);
  }
  const int start_columns = std::clamp(capabilities_.start_columns, 1, 255);
  const int start_rows = std::clamp(capabilities_.start_rows, 2, 255);
  // With mode and size unchanged, the text and print position survive the end of the run. Resize
  // is called directly, so a start width such as 132, which SetTextSize refuses, can still come
  // back.
  if (mode_ != 0 || width_ != start_columns || height_ != start_rows) {
    mode_ = 0;
    Resize(start_columns, start_rows);
    row_ = 1;
    column_ = 1;
  }
  cursor_shown_ = true;
  cursor_forced_ = false;
  cursor_shape_ = CursorShape::kUnderline;
}

}  // namespace quorvent
