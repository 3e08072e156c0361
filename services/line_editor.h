#pragma once
// The keyboard line editor behind the prompts. The line is shown on the text screen from the
// print position and wraps and scrolls like any other output; the editor keeps track of the
// screen row of every row the line uses, so that a scroll caused by the line's own growth moves
// its start up with the rest of the window.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/platform/keyboard.h"

namespace quorvent {

/// The longest line the editor takes; a character beyond it is refused with the bell.
inline constexpr std::size_t kLongestLine = 255;

/// One line being typed: its characters, the edit cursor (0 to the length), the insert mode,
/// and where it stands on the program-wide screen. Lives for one EditLine call.
class LineEditor {
 public:
  /// An empty line starting at the print position, or at column 1 of the next row when the
  /// print position's row is full.
  LineEditor();

  /// Waits for keys and acts on them until Enter. Afterwards the print position is where the
  /// cursor stood when Enter was pressed. Ctrl-C and Ctrl-Break end the run (BreakStop); the
  /// end of redirected input raises 62 "Input past end of file".
  std::string Run();

  /// Acts on one key press; true when it completed the line.
  bool Act(const Key& key);

  const std::string& line() const { return line_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_mode_; }

 private:
  struct Spot {
    int row;
    int column;
  };
  /// The cell that shows the character at `index`.
  Spot CellOf(std::size_t index) const;
  /// Where the cursor stands at `index`: the end of a line that fills its last row exactly is
  /// the full row's column width + 1, as printing leaves it.
  Spot CursorSpot(std::size_t index) const;
  void PlaceCursor() const;

  /// Enter completes the line; an editing byte edits, a moving byte moves, any other is typed.
  bool ActOnByte(std::uint8_t byte);
  /// The control bytes that edit, bell or do nothing, leaving the insert mode as it is; false
  /// for any other byte.
  bool EditWithByte(std::uint8_t byte);
  /// The control bytes that move the cursor or delete, and switch the insert mode off; false,
  /// with nothing changed, for any other byte.
  bool MoveWithByte(std::uint8_t byte);
  /// Puts a character in at the cursor; the bell instead when the line is full.
  void TypeChar(std::uint8_t byte);
  void Backspace();
  void DeleteUnderCursor();
  void CursorRight();
  void WordLeft();
  void WordRight();
  void DeleteToEnd();
  void DeleteLine();
  void Tab();
  void ToggleInsert();
  [[noreturn]] void Break();
  void Complete();

  /// Takes screen rows for the whole line, scrolling the window when it grows past the bottom.
  void TakeRows();
  /// Writes the line again from `from` to its end and blanks what a shorter line left.
  void Redraw(std::size_t from);

  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
  int start_column_ = 1;
  std::vector<int> rows_;  ///< screen row of each row of the line; 0 or less once scrolled away
  std::size_t drawn_length_ = 0;
};

}  // namespace quorvent
