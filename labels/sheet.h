#pragma once
// One diskette label on the printer: the frame with the write hints, the disk name in bold, two
// comment lines, the summary with today's date, and up to 63 file names in three columns.

namespace quorvent {

/// Sends one label; expects the printer at column 0 with width 45, and leaves it there.
void PrintLabelSheet();

/// Spaces that centre a text of `length` bytes on `centre`: centre - length / 2, halves
/// rounded to the even neighbour; negative when the text is too long to centre.
int CentredSpaces(int length, int centre);

}  // namespace quorvent
