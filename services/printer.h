#pragma once
// The printer channel: every byte the program prints goes to LPT1 through here.

namespace quorvent {

/// Hands every byte produced so far to the device.
void FlushPrinter();
/// Closes the device if it is open; the column and width stay.
void PrinterClose();

}  // namespace quorvent
