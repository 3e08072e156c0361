#include "services/line_editor.h"

#include <algorithm>
#include <optional>

#include "codes/control_codes.h"
#include "codes/error_numbers.h"
#include "codes/keys.h"
#include "services/errors.h"
#include "services/platform/display.h"
#include "services/platform/keyboard.h"
#include "services/run_end.h"
#include "services/screen.h"
#include "services/text_screen.h"

namespace quorvent {
namespace {

// The control bytes that edit the line; the rest of the control bytes listed below type glyphs.
namespace ctrl {
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kB = 2, kC = 3, kE = 5, kF = 6, kG = kBell, kH = kBackspace, kI = kTab,
                       kJ = kLineFeed, kK = 11, kL = 12, kM = kCarriageReturn, kN = 14, kR = 18,
                       kT = 20, kU = 21, kEscape = quorvent::kEscape, kBackslash = 28,
                       kBracket = 29, kCaret = 30, kUnderscore = 31;
}  // namespace ctrl

// Words, for the word moves, are runs of these; every other character separates them.
bool IsLetterOrDigit(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The Ctrl byte that does what a cursor key does.
std::optional<std::uint8_t> CtrlByteOf(KeyId id) {
  switch (id) {
    case KeyId::kLeft:
      return ctrl::kBracket;
    case KeyId::kRight:
      return ctrl::kBackslash;
    case KeyId::kHome:
      return ctrl::kK;
    case KeyId::kEnd:
      return ctrl::kN;
    case KeyId::kCtrlLeft:
      return ctrl::kB;
    case KeyId::kCtrlRight:
      return ctrl::kF;
    case KeyId::kCtrlEnd:
      return ctrl::kE;
    default:
      return std::nullopt;
  }
}

// The bell is console output: the text screen rings it, a redirected standard output gets
// the byte.
void Bell() { ConsoleWrite("\a"); }

// The cursor mark is shown only while the editor waits, whatever the program's own setting.
class CursorShownWhileWaiting {
 public:
  CursorShownWhileWaiting() { Screen().ForceCursor(true); }
  ~CursorShownWhileWaiting() { Screen().ForceCursor(false); }
  CursorShownWhileWaiting(const CursorShownWhileWaiting&) = delete;
  CursorShownWhileWaiting& operator=(const CursorShownWhileWaiting&) = delete;
};

}  // namespace

LineEditor::LineEditor() {
  TextScreen& screen = Screen();
  if (screen.column() > screen.width()) screen.LineEnd();
  start_column_ = screen.column();
  rows_.push_back(screen.row());
  screen.SetCursorShape(CursorShape::kUnderline);
}

std::string LineEditor::Run() {
  for (;;) {
    PlaceCursor();
    Screen().SetCursorShape(insert_mode_ ? CursorShape::kHalfBlock : CursorShape::kUnderline);
    Key key;
    {
      CursorShownWhileWaiting shown;
      key = WaitForKey();
    }
    if (Act(key)) return line_;
  }
}

LineEditor::Spot LineEditor::CellOf(std::size_t index) const {
  const auto width = static_cast<std::size_t>(Screen().width());
  const std::size_t offset = static_cast<std::size_t>(start_column_ - 1) + index;
  return {rows_[offset / width], static_cast<int>(offset % width) + 1};
}

LineEditor::Spot LineEditor::CursorSpot(std::size_t index) const {
  if (index == 0 || index < line_.size()) return CellOf(index);
  const Spot last = CellOf(index - 1);
  return {last.row, last.column + 1};
}

void LineEditor::PlaceCursor() const {
  const Spot spot = CursorSpot(cursor_);
  Screen().SetPrintPosition(spot.row, spot.column);
}

bool LineEditor::Act(const Key& key) {
  switch (key.id) {
    case KeyId::kChar:
      return ActOnByte(key.byte);
    case KeyId::kEndOfInput:
      RaiseError(kInputPastEndOfFile);
    case KeyId::kBreak:
      Break();
    case KeyId::kDelete:
      DeleteUnderCursor();
      return false;
    case KeyId::kInsert:
      ToggleInsert();
      return false;
    case KeyId::kFunction:
      // F1 to F12 alone do nothing here; with Shift, Ctrl or Alt they are refused.
      if (key.modifiers != 0) Bell();
      return false;
    case KeyId::kAltChar:
      if (IsLetterOrDigit(key.byte)) Bell();
      return false;
    case KeyId::kUp:
    case KeyId::kDown:
    case KeyId::kPageUp:
    case KeyId::kPageDown:
    case KeyId::kCtrlHome:
    case KeyId::kCtrlPageUp:
    case KeyId::kCtrlPageDown:
    case KeyId::kShiftTab:
      Bell();
      return false;
    default:
      break;
  }
  // The cursor keys act as their Ctrl bytes; the editor has no use for the other keys.
  if (const std::optional<std::uint8_t> byte = CtrlByteOf(key.id)) return ActOnByte(*byte);
  return false;
}

bool LineEditor::ActOnByte(std::uint8_t byte) {
  if (byte == ctrl::kM) {
    Complete();
    return true;
  }
  if (!EditWithByte(byte) && !MoveWithByte(byte)) TypeChar(byte);
  return false;
}

bool LineEditor::EditWithByte(std::uint8_t byte) {
  switch (byte) {
    case ctrl::kH:
      Backspace();
      return true;
    case ctrl::kI:
      Tab();
      return true;
    case ctrl::kR:
      ToggleInsert();
      return true;
    case ctrl::kT:
      Screen().ShowKeyLegend(!Screen().legend_shown());
      return true;
    case ctrl::kC:
      Break();
    case ctrl::kG:
    case ctrl::kL:
    case ctrl::kCaret:
    case ctrl::kUnderscore:
      Bell();
      return true;
    case ctrl::kNone:
      return true;  // a NUL byte of redirected input types nothing
    default:
      return false;
  }
}

bool LineEditor::MoveWithByte(std::uint8_t byte) {
  // The insert mode is off before the move: moving right past the end types a space.
  const bool was_insert_mode = insert_mode_;
  insert_mode_ = false;
  switch (byte) {
    case ctrl::kJ:
      return true;  // a line feed does nothing else
    case ctrl::kBracket:
      if (cursor_ > 0) --cursor_;
      return true;
    case ctrl::kBackslash:
      CursorRight();
      return true;
    case ctrl::kK:
      cursor_ = 0;
      return true;
    case ctrl::kN:
      cursor_ = line_.size();
      return true;
    case ctrl::kB:
      WordLeft();
      return true;
    case ctrl::kF:
      WordRight();
      return true;
    case ctrl::kE:
      DeleteToEnd();
      return true;
    case ctrl::kEscape:
    case ctrl::kU:
      DeleteLine();
      return true;
    default:
      insert_mode_ = was_insert_mode;  // not a move: the mode stays
      return false;
  }
}

void LineEditor::TypeChar(std::uint8_t byte) {
  if (insert_mode_ || cursor_ == line_.size()) {
    if (line_.size() >= kLongestLine) {
      Bell();
      return;
    }
    line_.insert(line_.begin() + static_cast<std::ptrdiff_t>(cursor_), static_cast<char>(byte));
  } else {
    line_[cursor_] = static_cast<char>(byte);
  }
  Redraw(cursor_);
  ++cursor_;
}

void LineEditor::Backspace() {
  if (cursor_ > 0) {
    --cursor_;
  } else if (line_.empty()) {
    return;
  }
  line_.erase(cursor_, 1);
  Redraw(cursor_);
}

void LineEditor::DeleteUnderCursor() {
  if (cursor_ == line_.size()) return;
  line_.erase(cursor_, 1);
  Redraw(cursor_);
}

void LineEditor::CursorRight() {
  if (cursor_ < line_.size()) {
    ++cursor_;
  } else {
    TypeChar(' ');
  }
}

void LineEditor::WordLeft() {
  while (cursor_ > 0 && !IsLetterOrDigit(line_[cursor_ - 1])) --cursor_;
  while (cursor_ > 0 && IsLetterOrDigit(line_[cursor_ - 1])) --cursor_;
}

void LineEditor::WordRight() {
  while (cursor_ < line_.size() && IsLetterOrDigit(line_[cursor_])) ++cursor_;
  while (cursor_ < line_.size() && !IsLetterOrDigit(line_[cursor_])) ++cursor_;
}

void LineEditor::DeleteToEnd() {
  line_.resize(cursor_);
  Redraw(cursor_);
}

void LineEditor::DeleteLine() {
  line_.clear();
  cursor_ = 0;
  Redraw(0);
}

void LineEditor::Tab() {
  // Each space as if typed: on a full line every one refused rings its own bell.
  for (std::size_t spaces = 8 - cursor_ % 8; spaces > 0; --spaces) TypeChar(' ');
}

void LineEditor::ToggleInsert() { insert_mode_ = !insert_mode_; }

void LineEditor::Break() {
  // "*Break*" is written at the cursor, so it goes right after the typed text.
  cursor_ = line_.size();
  PlaceCursor();
  Screen().SetCursorShape(CursorShape::kUnderline);
  BreakStop();
}

void LineEditor::Complete() {
  insert_mode_ = false;
  Redraw(0);
  PlaceCursor();
  Screen().SetCursorShape(CursorShape::kUnderline);
}

void LineEditor::TakeRows() {
  TextScreen& screen = Screen();
  const std::size_t width = static_cast<std::size_t>(screen.width());
  const std::size_t last_offset =
      static_cast<std::size_t>(start_column_ - 1) + std::max<std::size_t>(line_.size(), 1) - 1;
  while (rows_.size() <= last_offset / width) {
    // The next row is where a line end from the line's last row goes, as for printed output.
    const int last_row = rows_.back();
    const bool scrolls = last_row >= screen.height() - 1;
    screen.SetPrintPosition(last_row, 1);
    screen.LineEnd();
    if (scrolls) {
      for (int& row : rows_) {
        if (row < screen.height()) --row;  // the last row does not scroll
      }
    }
    rows_.push_back(screen.row());
  }
}

void LineEditor::Redraw(std::size_t from) {
  TakeRows();
  TextScreen& screen = Screen();
  const std::size_t end = std::max(line_.size(), drawn_length_);
  for (std::size_t i = from; i < end; ++i) {
    const Spot spot = CellOf(i);
    // Rows scrolled off the top are gone; the legend keeps the last row while it is shown.
    if (spot.row < 1) continue;
    if (spot.row == screen.height() && screen.legend_shown()) continue;
    screen.SetPrintPosition(spot.row, spot.column);
    screen.PutByte(i < line_.size() ? static_cast<std::uint8_t>(line_[i]) : ' ');
  }
  drawn_length_ = line_.size();
}

}  // namespace quorvent
