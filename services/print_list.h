#pragma once
// The rules that every print channel (the screen and the printer) shares: the fit rule before a
// text item and the count of a space item.

namespace quorvent {

/// Whether a text item ends with a line end.
enum LineEnd : bool { kNoLineEnd = false, kLineEnd = true };

/// The fit rule: whether a line end must come before a text item of `length` bytes on a line of
/// `width` columns of which `column` are used.
constexpr bool ItemNeedsNewLine(int column, int width, int length) {
  return column != 0 && length > width - column;
}

/// How many spaces a space item of `count` sends on a line of `width` columns.
constexpr int SpaceItemCount(int count, int width) { return count < 0 ? 0 : count % width; }

}  // namespace quorvent
